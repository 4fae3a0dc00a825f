/*
 * Holds the host's size and loss strategy under the control's lock and builds the pipeline that
 * the description asks for. A new pipeline gets the stored settings before it is adopted; a
 * current one gets each change at once. The control's lock is taken before the pipeline's mutex,
 * and code that took them the other way round could deadlock.
 */
#include "StreamClient/Video/VideoControl.h"

#include "StreamClient/Video/H264CodecPipeline.h"
#include "StreamClient/Video/Vp8CodecPipeline.h"
#include "StreamCommon/PictureSize.h"

VideoControl::VideoControl()
    : MediaControl({.name = "VideoControl",
                    .medium = "video",
                    .stopping = "Stopping Video Control",
                    .notSetUp = "Video Control not initialized"}) {}

// Called with the lock held. Until Adopt the pipeline belongs to this function alone, so a failed
// set-up destroys it, leaves no current pipeline, and Setup may be tried again.
template <class Pipeline, class Description>
ErrorCode VideoControl::SetupPipeline(const char* codec, const Description& description,
                                      bool enableSaveReceivedVideoToFile, const std::string& path, const Log& log) {
    auto made = std::make_unique<Pipeline>(Frames());
    if (const ErrorCode result = made->Setup(description, enableSaveReceivedVideoToFile, path);
        result != ErrorCode::Success) {
        log.Error("Failed to setup %s codec pipepline", codec);
        return result;
    }
    // Both are -1 until the host has chosen a size. If the transform is still waiting for its
    // set-up, the pipeline keeps the size until then.
    if (width > 0 && height > 0)
        made->SetVideoOutputResolution(width, height);
    made->SetPacketLossStrategy(packetLossStrategy);
    return Adopt(std::move(made), log);
}

ErrorCode VideoControl::Setup(const SDP& description, bool enableSaveReceivedVideoToFile, const std::string& path) {
    const auto lock = Lock();
    // A current pipeline is never replaced here; it has to be gone before another Setup can
    // succeed.
    if (CurrentPipeline()) {
        Log().Error("VideoControl already setup");
        return ErrorCode::SetupFailed;
    }
    if (description.videoCodec == VideoCodec::H264)
        return SetupPipeline<H264CodecPipeline>("H264", description.h264, enableSaveReceivedVideoToFile, path);
    if (description.videoCodec == VideoCodec::VP8)
        return SetupPipeline<Vp8CodecPipeline>("VP8", description.vp8, enableSaveReceivedVideoToFile, path);
    Log().Error("Codec is none");
    return ErrorCode::SetupFailed;
}

ErrorCode VideoControl::SetVideoOutputResolution(int newWidth, int newHeight) {
    // Looks at the arguments alone, so it needs no lock, and a size refused here changes nothing.
    if (!IsAllowedSize(newWidth, newHeight)) {
        Log().Error("Failed to set video output resolution");
        return ErrorCode::MediaTypeFailed;
    }
    const auto lock = Lock();
    // A pipeline whose transform is not set up yet answers with success too, so such a size is
    // also stored below.
    if (VideoCodecPipeline* current = CurrentPipeline()) {
        Log().Debug("Setup is done, updating video output resolution to %i x %i...", newWidth, newHeight);
        // A refused size is not kept: the previous one stays in force, for the next connection too.
        if (const ErrorCode result = current->SetVideoOutputResolution(newWidth, newHeight);
            result != ErrorCode::Success) {
            Log().Error("Failed to set video output resolution");
            return result;
        }
    } else {
        Log().Debug("Setup is not done, storing the resolution to %i x %i to use later...", newWidth, newHeight);
    }
    // Reached without a pipeline or after it took the size. If 1280 x 720 is stored and the
    // pipeline then refuses 1920 x 1080, the next pipeline still starts with 1280 x 720.
    width = newWidth;
    height = newHeight;
    return ErrorCode::Success;
}

void VideoControl::SetPacketLossStrategy(PacketLossStrategy strategy) {
    const auto lock = Lock();
    // Stored in either case, so a pipeline built later starts with the same strategy.
    packetLossStrategy = strategy;
    if (VideoCodecPipeline* current = CurrentPipeline())
        current->SetPacketLossStrategy(strategy);
}
