#pragma once

#include "StreamClient/Media/MediaControl.h"
#include "StreamClient/Sdp/SDP.h"
#include "StreamClient/Video/VideoCodecPipeline.h"
#include "StreamClient/Video/VideoEventRaiserRunner.h"

/// The video side of a stream. The host's settings are kept here, for every pipeline that is to come.
class VideoControl final : public MediaControl<VideoEventRaiserRunner, VideoCodecPipeline> {
public:
    VideoControl();

    /// Builds the pipeline for the described codec.
    ErrorCode Setup(const SDP& description, bool enableSaveReceivedVideoToFile, const std::string& path);

    ErrorCode SetVideoOutputResolution(int newWidth, int newHeight);
    void SetPacketLossStrategy(PacketLossStrategy strategy);
    void SetVideoFrameReceivedEvent(VideoFrameReceivedCallback hostCallback) { SetCallback(hostCallback); }

private:
    template <class Pipeline, class Description>
    ErrorCode SetupPipeline(const char* codec, const Description& description, bool enableSaveReceivedVideoToFile,
                            const std::string& path, const Log& log = Log());

    int width = -1;
    int height = -1;
    PacketLossStrategy packetLossStrategy = PacketLossStrategy::WaitForKeyFrame;
};
