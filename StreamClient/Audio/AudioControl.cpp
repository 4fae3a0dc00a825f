/*
 * Sets up the audio side of a stream under the control's lock. A control that already has a
 * pipeline refuses another, and a new one is handed to the base class only after its own set-up
 * has succeeded, so a failure leaves the control without one.
 */
#include "StreamClient/Audio/AudioControl.h"

#include "StreamClient/Audio/AacCodecPipeline.h"

AudioControl::AudioControl()
    : MediaControl({.name = "AudioControl",
                    .medium = "audio",
                    .stopping = "Stopping Audio Control...",
                    .notSetUp = "Audio Control not initialized"}) {}

ErrorCode AudioControl::Setup(const SDP& description) {
    const auto lock = Lock();
    if (CurrentPipeline()) {
        Log().Error("AudioControl already setup");
        return ErrorCode::SetupFailed;
    }
    auto made = std::make_unique<AacCodecPipeline>(Frames());
    if (const ErrorCode result = made->Setup(description.aac); result != ErrorCode::Success) {
        Log().Error("Failed to setup codec pipepline");
        return result;
    }
    return Adopt(std::move(made));
}
