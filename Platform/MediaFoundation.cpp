/*
 * Counts the starts of the process, lists decoders from a fixed table and creates transforms by
 * class id. Enumeration yields only activation objects with a name and a CLSID; `CreateTransform`
 * makes the transform itself from such a CLSID. Both fail while the count is 0, and the same count
 * sets the capacity of the `BlockCache`.
 */
#include "Platform/MediaFoundation.h"

#include "Platform/BlockCache.h"
#include "Platform/Transforms/AacDecoder.h"
#include "Platform/Transforms/H264Decoder.h"
#include "Platform/Transforms/VideoProcessor.h"

#include <mutex>

namespace {

struct Decoder {
    GUID clsid;
    std::u16string_view name;
    GUID category;
    MFT_REGISTER_TYPE_INFO input;
    MFT_REGISTER_TYPE_INFO output;
};

// What `MFTEnumEx` can find. The video processor is not listed, so a caller must know its CLSID to
// create it.
constexpr std::array kDecoders{
    Decoder{CLSID_CMSH264DecoderMFT,
            u"H264 Video Decoder MFT",
            MFT_CATEGORY_VIDEO_DECODER,
            {MFMediaType_Video, MFVideoFormat_H264},
            {MFMediaType_Video, MFVideoFormat_NV12}},
    Decoder{CLSID_CMSAACDecMFT,
            u"AAC Audio Decoder MFT",
            MFT_CATEGORY_AUDIO_DECODER,
            {MFMediaType_Audio, MFAudioFormat_AAC},
            {MFMediaType_Audio, MFAudioFormat_PCM}},
};

// Each stream makes one start, and rarely has more than a decoded and two converted pictures idle.
constexpr std::size_t kIdleBlocksPerStart = 3;

// Makes a new count and its capacity one step; otherwise two threads could set their capacities in
// the wrong order.
std::mutex startMutex;
// Atomic because `MFTEnumEx` and `CreateTransform` read it without the mutex.
std::atomic<std::size_t> starts = 0;

} // namespace

HRESULT MFStartup(std::uint32_t version, std::uint32_t /*flags*/) {
    if (version != MF_VERSION)
        return MF_E_BAD_STARTUP_VERSION;
    const std::scoped_lock lock(startMutex);
    // The second start, for example, raises the capacity from 3 to 6.
    BlockCache::Instance().SetCapacity(++starts * kIdleBlocksPerStart);
    return S_OK;
}

HRESULT MFShutdown() {
    const std::scoped_lock lock(startMutex);
    // Going below 0 would wrap the unsigned count around to a huge one.
    if (starts == 0)
        return MF_E_PLATFORM_NOT_INITIALIZED;
    BlockCache::Instance().SetCapacity(--starts * kIdleBlocksPerStart);
    return S_OK;
}

HRESULT MFTEnumEx(const GUID& category, std::uint32_t flags, const MFT_REGISTER_TYPE_INFO* inputType,
                  const MFT_REGISTER_TYPE_INFO* outputType, std::vector<ComPtr<IMFActivate>>* found) {
    // Cleared before the check, so that no old entries remain after a failure either.
    found->clear();
    if (starts == 0)
        return MF_E_PLATFORM_NOT_INITIALIZED;
    for (const Decoder& decoder : kDecoders) {
        // Without the flag for synchronous transforms, say with `MFT_ENUM_FLAG_HARDWARE` alone,
        // the list stays empty and the result is still `S_OK`.
        if (!(flags & MFT_ENUM_FLAG_SYNCMFT) || decoder.category != category ||
            (inputType && *inputType != decoder.input) || (outputType && *outputType != decoder.output))
            continue;
        const auto& activate = found->emplace_back(MakeCom<IMFActivate>());
        activate->SetString(MFT_FRIENDLY_NAME_Attribute, decoder.name);
        activate->SetGUID(MFT_TRANSFORM_CLSID_Attribute, decoder.clsid);
    }
    return S_OK;
}

// `Detach` passes the new object's reference to the caller, who must release it. An unknown class
// leaves `*object` as it was.
HRESULT CreateTransform(const GUID& clsid, IUnknown** object) {
    if (starts == 0)
        return MF_E_PLATFORM_NOT_INITIALIZED;
    if (clsid == CLSID_CMSH264DecoderMFT)
        *object = MakeCom<H264Decoder>().Detach();
    else if (clsid == CLSID_CMSAACDecMFT)
        *object = MakeCom<AacDecoder>().Detach();
    else if (clsid == CLSID_VideoProcessorMFT)
        *object = MakeCom<VideoProcessor>().Detach();
    else
        return REGDB_E_CLASSNOTREG;
    return S_OK;
}
