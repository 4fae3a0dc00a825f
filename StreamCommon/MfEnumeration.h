#pragma once

#include "Platform/Devices.h"
#include "Platform/MediaFoundation.h"

#include <list>
#include <string>

/// One transform that an enumeration has found.
struct stEncoderInfo {
    std::string name;
    GUID clsid;
    std::string clsidText;
};

namespace MfUtils {

bool GetEncoderInfo(const IMFActivate& activate, stEncoderInfo* info);

// These append to `found`. Finding nothing is no failure.
bool GetDecodersInfo(const GUID& category, const MFT_REGISTER_TYPE_INFO& inputType, bool hardwareOnly,
                     std::list<stEncoderInfo>* found);
bool GetEncodersInfo(const GUID& category, const MFT_REGISTER_TYPE_INFO& outputType, bool hardwareOnly,
                     std::list<stEncoderInfo>* found);
bool GetAACDecodersInfo(bool hardwareOnly, std::list<stEncoderInfo>* found);
bool GetAACEncodersInfo(bool hardwareOnly, std::list<stEncoderInfo>* found);
bool GetH264DecodersInfo(bool hardwareOnly, std::list<stEncoderInfo>* found);
bool GetH264EncodersInfo(bool hardwareOnly, std::list<stEncoderInfo>* found);

/// The renderer for one of the active audio endpoints. Needs COM on the calling thread.
HRESULT GetAudioOutputDevice(std::uint32_t deviceIndex, IMFMediaSink** sink);

/// One of the capture devices of a type: 0 for audio, 1 for video.
ComPtr<IMFActivate> GetSourceDevice(int deviceType, std::uint32_t deviceIndex);

} // namespace MfUtils
