/*
 * The output side that the video decoders have in common. A decoder builds its output type here,
 * announces it to the listener that passes it on to the transform, and then pushes pictures into
 * the decoded ring. Each push is counted as a decoded frame or as a discarded one.
 */
#include "StreamClient/Video/VideoDecoderRunner.h"

#include "StreamClient/Media/TransformSteps.h"
#include "StreamClient/Video/MetricsEvaluator.h"

ComPtr<IMFMediaType> VideoDecoderRunner::CreateOutputMediaType(const GUID& subtype, int width, int height) const {
    const Log log(name);
    ComPtr<IMFMediaType> type;
    // The chain ends at the first step that fails, which has then been logged. The type has to
    // exist before the attributes are set, and a half-filled one is released on return, so callers
    // see a complete type or null.
    if (log.Failed(MFCreateMediaType(type.Put()), "Failed to create output media type") ||
        log.Failed(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video),
                   "Failed to set MF_MT_MAJOR_TYPE on %s decoder output media type", codec) ||
        log.Failed(type->SetGUID(MF_MT_SUBTYPE, subtype), "Failed to set MF_MT_SUBTYPE on %s decoder output media type",
                   codec) ||
        log.Failed(MFSetAttributeRatio(type.get(), MF_MT_FRAME_RATE, kNominalFrameRate, 1),
                   "Failed to set frame rate on %s decoder MFT output media type", codec) ||
        log.Failed(MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, width, height), "Failed to set frame size.") ||
        log.Failed(type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1),
                   "Failed to set MF_MT_ALL_SAMPLES_INDEPENDENT on %s decoder MFT", codec) ||
        log.Failed(type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive),
                   "Failed to set interlace mode attribute on media type."))
        return nullptr;
    return type;
}

// `outputMediaType` has to hold the new type before this call. Without a listener nothing happens.
void VideoDecoderRunner::AnnounceOutputMediaType() const {
    if (onOutputMediaTypeChanged)
        onOutputMediaTypeChanged(outputMediaType.get());
}

void VideoDecoderRunner::PushPicture(IMFSample& picture) {
    // The decoding time is measured only if the picture still carries the timestamp its first
    // packet was reported with.
    if (decodedRing->Push(&picture))
        MetricsEvaluator::GetInstance().OnFrameDecoded(TimeOf(picture));
    else
        MetricsEvaluator::GetInstance().OnDecodedFrameDiscarded();
}
