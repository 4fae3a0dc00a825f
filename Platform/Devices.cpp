/*
 * Presents a machine without audio endpoints or capture devices. Enumerating endpoints yields a
 * real but empty collection, so callers can run their usual loop, whereas creating an audio
 * renderer fails outright.
 */
#include "Platform/Devices.h"

namespace {

class NoDevices final : public IMMDeviceCollection {
public:
    HRESULT GetCount(std::uint32_t* count) override {
        *count = 0;
        return S_OK;
    }

    HRESULT Item(std::uint32_t /*index*/, IMMDevice** device) override {
        *device = nullptr;
        return E_INVALIDARG;
    }
};

class DeviceEnumerator final : public IMMDeviceEnumerator {
public:
    // `Detach` passes the new collection's single reference to the caller, who must release it.
    HRESULT EnumAudioEndpoints(EDataFlow /*flow*/, std::uint32_t /*states*/, IMMDeviceCollection** devices) override {
        *devices = MakeCom<NoDevices>().Detach();
        return S_OK;
    }
};

} // namespace

HRESULT MFCreateAudioRenderer(const IMFAttributes* /*attributes*/, IMFMediaSink** sink) {
    *sink = nullptr;
    return MF_E_NO_AUDIO_PLAYBACK_DEVICE;
}

HRESULT MFEnumDeviceSources(const IMFAttributes* attributes, std::vector<ComPtr<IMFActivate>>* found) {
    found->clear();
    GUID sourceType;
    // The lookup's status is the result, so a request without a source type fails, with `found`
    // already emptied.
    return attributes->GetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, &sourceType);
}

HRESULT CreateDeviceEnumerator(IUnknown** object) {
    *object = MakeCom<DeviceEnumerator>().Detach();
    return S_OK;
}
