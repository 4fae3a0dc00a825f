/*
 * Looks up codec transforms and audio or video devices through Media Foundation and the Windows
 * audio API. The AAC and H.264 functions fix a category and a format, then go through
 * GetDecodersInfo or GetEncodersInfo to Enumerate, which lets GetEncoderInfo fill one record for
 * each transform. The device functions enumerate afresh on each call and choose by position, so an
 * index is meaningful only while the set of devices stays the same.
 */
#include "StreamCommon/MfEnumeration.h"

#include "Platform/Text.h"
#include "StreamCommon/Log.h"

#include <cstdio>

namespace {

constexpr MFT_REGISTER_TYPE_INFO kAac{MFMediaType_Audio, MFAudioFormat_AAC};
constexpr MFT_REGISTER_TYPE_INFO kH264{MFMediaType_Video, MFVideoFormat_H264};

bool IsGiven(const std::list<stEncoderInfo>* found, const Log& log = Log()) {
    if (!found)
        log.Debug("Invalid parameter");
    return found != nullptr;
}

// A null type leaves that side of the transform unrestricted: decoders are matched by what they
// accept, encoders by what they produce. Records go to the end of the list one at a time, so those
// added before a failure remain there.
bool Enumerate(const GUID& category, const MFT_REGISTER_TYPE_INFO* inputType, const MFT_REGISTER_TYPE_INFO* outputType,
               bool hardwareOnly, std::list<stEncoderInfo>& found, const Log& log = Log()) {
    // Without `hardwareOnly` the search is not confined to software: it covers hardware transforms
    // as well.
    const std::uint32_t flags = hardwareOnly ? MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER : MFT_ENUM_FLAG_ALL;
    std::vector<ComPtr<IMFActivate>> transforms;
    // Only negative results are failures here, unlike the comparisons with S_OK elsewhere in these
    // functions.
    if (const HRESULT result = MFTEnumEx(category, flags, inputType, outputType, &transforms); result < 0) {
        log.Debug("MFT Enumeration failed; result: 0x%08x", result);
        return false;
    }
    // Worth a log line but not an error: the loop below has nothing to do and the result is true.
    if (transforms.empty())
        log.Debug("No encoder found");
    for (const auto& transform : transforms) {
        stEncoderInfo info;
        // One transform that cannot be described ends the whole enumeration, and those after it
        // are not looked at.
        if (!MfUtils::GetEncoderInfo(*transform, &info))
            return false;
        found.push_back(std::move(info));
    }
    return true;
}

} // namespace

namespace MfUtils {

// Clears the record first, so that nothing from an earlier use survives a failure, though fields
// read before the failing step stay filled. The friendly name is read before the CLSID because the
// error message for the CLSID quotes it. An empty name is logged and accepted; a name that cannot
// be read is a failure.
bool GetEncoderInfo(const IMFActivate& activate, stEncoderInfo* info) {
    if (!info) {
        Log().Debug("EncoderInfo parameter is NULL");
        return false;
    }
    *info = {};

    std::u16string text;
    if (const HRESULT result = activate.GetAllocatedString(MFT_FRIENDLY_NAME_Attribute, &text); result != S_OK) {
        Log().Error("Failed to get friendly name; hr = 0x%X", result);
        return false;
    }
    if (text.empty())
        Log().Debug("MF Activate object has no friendly name");
    info->name = ToUtf8(text);

    if (const HRESULT result = activate.GetGUID(MFT_TRANSFORM_CLSID_Attribute, &info->clsid); result != S_OK) {
        Log().Error("Failed to get GUID %s (MFT_TRANSFORM_CLSID_Attribute); hr = 0x%X", info->name.c_str(), result);
        return false;
    }
    // Reuses `text`, which is possible because the name has already been converted into the
    // record.
    if (const HRESULT result = StringFromIID(info->clsid, &text); result != S_OK) {
        Log().Error("Failed to get string from GUID: hr = 0x%X", result);
        return false;
    }
    info->clsidText = ToUtf8(text);
    return true;
}

bool GetDecodersInfo(const GUID& category, const MFT_REGISTER_TYPE_INFO& inputType, bool hardwareOnly,
                     std::list<stEncoderInfo>* found) {
    return IsGiven(found) && Enumerate(category, &inputType, nullptr, hardwareOnly, *found);
}

bool GetEncodersInfo(const GUID& category, const MFT_REGISTER_TYPE_INFO& outputType, bool hardwareOnly,
                     std::list<stEncoderInfo>* found) {
    return IsGiven(found) && Enumerate(category, nullptr, &outputType, hardwareOnly, *found);
}

bool GetAACDecodersInfo(bool hardwareOnly, std::list<stEncoderInfo>* found) {
    return IsGiven(found) && GetDecodersInfo(MFT_CATEGORY_AUDIO_DECODER, kAac, hardwareOnly, found);
}

bool GetAACEncodersInfo(bool hardwareOnly, std::list<stEncoderInfo>* found) {
    return IsGiven(found) && GetEncodersInfo(MFT_CATEGORY_AUDIO_ENCODER, kAac, hardwareOnly, found);
}

bool GetH264DecodersInfo(bool hardwareOnly, std::list<stEncoderInfo>* found) {
    return IsGiven(found) && GetDecodersInfo(MFT_CATEGORY_VIDEO_DECODER, kH264, hardwareOnly, found);
}

bool GetH264EncodersInfo(bool hardwareOnly, std::list<stEncoderInfo>* found) {
    return IsGiven(found) && GetEncodersInfo(MFT_CATEGORY_VIDEO_ENCODER, kH264, hardwareOnly, found);
}

// Enumerates the active render endpoints, takes the one at `deviceIndex` and creates a renderer
// bound to it. Each condition assigns `result` before testing it, so the chain stops at the first
// failing step and returns that step's code. The sink is created last, and the caller owns the
// reference it receives.
HRESULT GetAudioOutputDevice(std::uint32_t deviceIndex, IMFMediaSink** sink) {
    constexpr const char* kNoEndpoints = "Failed to enumerate audio end points.";
    ComPtr<IUnknown> object;
    ComPtr<IMMDeviceEnumerator> enumerator;
    ComPtr<IMMDeviceCollection> devices;
    std::uint32_t count = 0;
    HRESULT result =
        CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, object.Put());
    if (Failed(result, kNoEndpoints) ||
        Failed(result = object->QueryInterface(IID_IMMDeviceEnumerator, enumerator.Put()), kNoEndpoints) ||
        Failed(result = enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, devices.Put()), kNoEndpoints) ||
        Failed(result = devices->GetCount(&count), "Failed to get audio end points count."))
        return result;
    // Has to come before Item is called. With two endpoints, 0 and 1 pass and 2 is refused; with
    // none, each index is refused.
    if (deviceIndex >= count) {
        std::fputs("The audio output device index was invalid.\n", stdout);
        return E_INVALIDARG;
    }

    ComPtr<IMMDevice> device;
    std::u16string id;
    ComPtr<IMFAttributes> attributes;
    // The renderer is tied to the endpoint by its ID string, since the index means nothing outside
    // this collection. That string is the one attribute the store is created for.
    if (Failed(result = devices->Item(deviceIndex, device.Put()), "Failed to get device for ID.") ||
        Failed(result = device->GetId(&id), "Failed to get name for device.") ||
        Failed(result = MFCreateAttributes(attributes.Put(), 1), "Failed to create attribute store.") ||
        Failed(result = attributes->SetString(MF_AUDIO_RENDERER_ATTRIBUTE_ENDPOINT_ID, id),
               "Failed to set endpoint ID attribute.") ||
        Failed(result = MFCreateAudioRenderer(attributes.get(), sink), "Failed to create the audio output sink."))
        return result;
    return S_OK;
}

// Returns an activation object, not a running source: the caller still has to activate it. Null
// stands for each kind of failure, and the log tells them apart.
ComPtr<IMFActivate> GetSourceDevice(int deviceType, std::uint32_t deviceIndex) {
    if (deviceType != 0 && deviceType != 1) {
        Log().Error("Wrong source device type");
        return nullptr;
    }
    ComPtr<IMFAttributes> attributes;
    if (Failed(MFCreateAttributes(attributes.Put(), 1), "Failed to create attibutes for source devices enumeration"))
        return nullptr;
    const GUID& sourceType = deviceType == 0 ? MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_AUDCAP_GUID
                                             : MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID;
    // The enumeration needs this attribute to know which kind of capture device to list, so it
    // must be set before MFEnumDeviceSources is called.
    if (attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, sourceType) != S_OK) {
        Log().Error("Failed to set type for source device enumeration");
        return nullptr;
    }
    std::vector<ComPtr<IMFActivate>> devices;
    if (MFEnumDeviceSources(attributes.get(), &devices) != S_OK) {
        Log().Error("Failed to enumerate source devices");
        return nullptr;
    }
    // The index is unsigned, so the upper bound is the only check needed. An empty list refuses
    // even index 0.
    if (deviceIndex >= devices.size()) {
        Log().Error("Requested device index (%d) is out-of-range; total devices count: %d", deviceIndex,
                    static_cast<int>(devices.size()));
        return nullptr;
    }
    // The copy holds its own reference, so the device outlives the vector that is destroyed here.
    return devices[deviceIndex];
}

} // namespace MfUtils
