#pragma once

#include "StreamClient/Audio/DecodedAudioFrame.h"
#include "StreamClient/Media/EventRaiserRunner.h"

/// Hands each block of sound to the host, once.
class AudioEventRaiserRunner final : public EventRaiserRunner<DecodedAudioFrame, AudioFrameReceivedCallback> {
public:
    AudioEventRaiserRunner() : EventRaiserRunner("AudioEventRaiserRunner") {}
    ~AudioEventRaiserRunner() override { StopThread(); }

private:
    void Run() override;
};
