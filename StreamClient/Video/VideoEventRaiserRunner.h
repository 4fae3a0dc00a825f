#pragma once

#include "StreamClient/Media/EventRaiserRunner.h"
#include "StreamClient/Video/DecodedVideoFrame.h"

/// Hands each picture to the host, and the last one again after every 100 ms without a new one.
class VideoEventRaiserRunner final : public EventRaiserRunner<DecodedVideoFrame, VideoFrameReceivedCallback> {
public:
    VideoEventRaiserRunner() : EventRaiserRunner("VideoEventRaiserRunner") {}
    ~VideoEventRaiserRunner() override { StopThread(); }

private:
    void Run() override;

    std::unique_ptr<DecodedVideoFrame> lastFrame;
};
