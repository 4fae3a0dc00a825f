/*
 * Puts a layer between the library and Media Foundation or Direct3D. Without a living fake, the
 * wrapped entry points make the real call; with one, they can hand out substitutes for transforms,
 * devices and device managers. Calls on these come back to the fake, which notes the name and asks
 * the intercept for a verdict, and S_OK lets a transform go on to the real object behind it. The
 * substitutes use the global pointer unchecked, so the fake must live as long as they are in use.
 */
#include "tests/support/FakePlatform.h"

#include "Platform/MediaFoundation.h"

#include <map>

namespace {

// Null while no fake lives. No lock protects the pointer, so a fake has to be made before other
// threads call in, and destroyed after they are done.
FakePlatform* fake = nullptr;

/// The verdict of the fake, or else the result of the real call.
template <class Real>
HRESULT Unless(const std::string& name, Real real) {
    // The call is noted even if it then fails. Any other verdict, success codes such as S_FALSE
    // included, keeps the real call from happening.
    const HRESULT verdict = fake->Call(name);
    return verdict == S_OK ? real() : verdict;
}

// Wraps a real transform, so that data still gets processed, while the intercept can make each
// call fail before it reaches the real one.
class FakeTransform final : public IMFTransform, public IMFVideoProcessorControl {
public:
    explicit FakeTransform(IUnknown& object) {
        object.QueryInterface(IID_IMFTransform, real.Put());
        object.QueryInterface(IID_IMFVideoProcessorControl, control.Put());
        ComPtr<IMFAttributes> attributes;
        real->GetAttributes(attributes.Put());
        // Goes into the real object's own attributes, which GetAttributes later passes on. The
        // flag is read here once, so a test must set it before the transform is created.
        attributes->SetUINT32(MF_SA_D3D11_AWARE, fake->transformsAreD3DAware);
    }

    HRESULT SetMirror(MF_VIDEO_PROCESSOR_MIRROR mirror) override {
        return Unless("SetMirror", [&] { return control->SetMirror(mirror); });
    }
    HRESULT GetAttributes(IMFAttributes** attributes) override {
        return Unless("GetAttributes", [&] { return real->GetAttributes(attributes); });
    }
    HRESULT SetInputType(const IMFMediaType* type) override {
        return Unless("SetInputType", [&] { return real->SetInputType(type); });
    }
    HRESULT SetOutputType(const IMFMediaType* type) override {
        return Unless("SetOutputType", [&] { return real->SetOutputType(type); });
    }
    HRESULT GetOutputAvailableType(std::uint32_t index, IMFMediaType** type) override {
        return Unless("GetOutputAvailableType", [&] { return real->GetOutputAvailableType(index, type); });
    }
    HRESULT GetInputStatus(std::uint32_t* flags) override {
        return Unless("GetInputStatus", [&] { return real->GetInputStatus(flags); });
    }
    HRESULT GetOutputStreamInfo(MFT_OUTPUT_STREAM_INFO* info) override {
        return Unless("GetOutputStreamInfo", [&] { return real->GetOutputStreamInfo(info); });
    }
    HRESULT ProcessInput(IMFSample* sample) override {
        return Unless("ProcessInput", [&] { return real->ProcessInput(sample); });
    }
    HRESULT ProcessOutput(MFT_OUTPUT_DATA_BUFFER* output, std::uint32_t* status) override {
        // Set before the verdict, so that an intercepted stream change carries its status although
        // the real transform is not asked.
        output->dwStatus = fake->streamChangeStatus;
        return Unless("ProcessOutput", [&] { return real->ProcessOutput(output, status); });
    }
    HRESULT ProcessMessage(MFT_MESSAGE_TYPE message, IUnknown* parameter) override {
        // The intercept knows messages by these names. `at` throws for one that is not listed, so
        // a new message needs an entry here.
        const std::map<MFT_MESSAGE_TYPE, std::string> names{{MFT_MESSAGE_COMMAND_FLUSH, "FLUSH"},
                                                            {MFT_MESSAGE_SET_D3D_MANAGER, "SET_D3D_MANAGER"},
                                                            {MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, "BEGIN_STREAMING"},
                                                            {MFT_MESSAGE_NOTIFY_END_STREAMING, "END_STREAMING"},
                                                            {MFT_MESSAGE_NOTIFY_END_OF_STREAM, "END_OF_STREAM"},
                                                            {MFT_MESSAGE_NOTIFY_START_OF_STREAM, "START_OF_STREAM"}};
        // A message with a parameter, such as a device manager, ends here with S_OK, so the real
        // transform does not get to see the substitute manager.
        return Unless(names.at(message), [&] { return parameter ? S_OK : real->ProcessMessage(message, nullptr); });
    }

private:
    ComPtr<IMFTransform> real;
    ComPtr<IMFVideoProcessorControl> control;
};

class FakeDevice final : public ID3D11Device, public ID3D11Multithread {
public:
    // There is no result to return, so a verdict has no effect and the call is just noted.
    void SetMultithreadProtected(bool /*isProtected*/) override { fake->Call("SetMultithreadProtected"); }
};

class FakeDeviceManager final : public IMFDXGIDeviceManager {
public:
    HRESULT ResetDevice(ID3D11Device* given, std::uint32_t /*resetToken*/) override {
        // Kept whatever the verdict, for GetVideoService to hand out.
        device = given;
        return fake->Call("ResetDevice");
    }
    HRESULT OpenDeviceHandle(DeviceHandle* /*handle*/) override { return fake->Call("OpenDeviceHandle"); }
    HRESULT CloseDeviceHandle(DeviceHandle /*handle*/) override { return fake->Call("CloseDeviceHandle"); }
    // Gives out the device whatever interface is asked for. Detaching a copy leaves the caller
    // with a reference of its own and the manager with its own.
    HRESULT GetVideoService(DeviceHandle /*handle*/, const GUID& /*iid*/, ID3D11Device** service) override {
        *service = ComPtr(device).Detach();
        return fake->Call("GetVideoService");
    }

private:
    ComPtr<ID3D11Device> device;
};

} // namespace

FakePlatform::FakePlatform() {
    fake = this;
}

FakePlatform::~FakePlatform() {
    fake = nullptr;
}

HRESULT FakePlatform::Call(const std::string& name) {
    {
        // The lock covers the list alone. The intercept runs outside it and may thus ask for
        // `Calls()`, which would otherwise deadlock on the same mutex. It can also run on several
        // threads at once.
        const std::scoped_lock lock(mutex);
        calls.push_back(name);
    }
    return intercept ? intercept(name) : S_OK;
}

std::vector<std::string> FakePlatform::Calls() const {
    // Returns a copy made under the lock, as other threads may go on adding calls.
    const std::scoped_lock lock(mutex);
    return calls;
}

void FakePlatform::Fail(const GUID& clsid, const std::string& call, HRESULT result) {
    interceptedClass = clsid;
    // Replaces an earlier intercept, so one name fails at a time: with "ProcessInput", that call
    // gives `result` and the others S_OK.
    intercept = [=](const std::string& name) { return name == call ? result : S_OK; };
}

// NOLINTBEGIN(bugprone-reserved-identifier, readability-identifier-naming): the linker's --wrap fixes these names.
extern "C" {

// With --wrap, the linker sends calls of a function to its `__wrap_` version, and the `__real_`
// name leads to the original. `decltype` takes the signatures from the platform's headers.
decltype(MFStartup) __real_MFStartup;
decltype(CoCreateInstance) __real_CoCreateInstance;
decltype(D3D11CreateDevice) __real_D3D11CreateDevice;
decltype(MFCreateDXGIDeviceManager) __real_MFCreateDXGIDeviceManager;

HRESULT __wrap_MFStartup(std::uint32_t version, std::uint32_t flags) {
    const auto real = [&] { return __real_MFStartup(version, flags); };
    return fake ? Unless("MFStartup", real) : real();
}

HRESULT __wrap_CoCreateInstance(const GUID& clsid, IUnknown* outer, std::uint32_t context, const GUID& iid,
                                IUnknown** object) {
    // Other classes pass through without being noted, so the class must be set before its object
    // is created.
    if (!fake || clsid != fake->interceptedClass)
        return __real_CoCreateInstance(clsid, outer, context, iid, object);
    return Unless("CoCreateInstance", [&] {
        ComPtr<IUnknown> real;
        // The wrapper keeps the interfaces that it queries from this object; the reference held
        // here goes at the end of the scope.
        __real_CoCreateInstance(clsid, outer, context, iid, real.Put());
        *object = MakeCom<FakeTransform>(*real).Detach();
        return S_OK;
    });
}

HRESULT __wrap_D3D11CreateDevice(D3D_DRIVER_TYPE driver, std::uint32_t flags, std::span<const D3D_FEATURE_LEVEL> levels,
                                 std::uint32_t version, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                                 ID3D11DeviceContext** context) {
    // Other drivers still get the real answer. The fake device is handed out without a note or a
    // verdict, and `level` and `context` stay as the caller left them.
    if (!fake || !fake->hasDevice || driver != D3D_DRIVER_TYPE_SOFTWARE)
        return __real_D3D11CreateDevice(driver, flags, levels, version, device, level, context);
    *device = MakeCom<FakeDevice>().Detach();
    return S_OK;
}

HRESULT __wrap_MFCreateDXGIDeviceManager(std::uint32_t* resetToken, IMFDXGIDeviceManager** manager) {
    if (!fake)
        return __real_MFCreateDXGIDeviceManager(resetToken, manager);
    *manager = MakeCom<FakeDeviceManager>().Detach();
    // The manager is handed out even if the verdict is a failure. `resetToken` is not written, and
    // the fake ResetDevice ignores it as well.
    return fake->Call("MFCreateDXGIDeviceManager");
}
}
// NOLINTEND(bugprone-reserved-identifier, readability-identifier-naming)
