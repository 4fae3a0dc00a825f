#pragma once

#include "StreamClient/Audio/DecodedAudioFrame.h"
#include "StreamClient/Rtp/RtpSequenceAssembler.h"
#include "StreamClient/Video/VideoCodecPipeline.h"
#include "tests/support/Packets.h"
#include "tests/support/PlatformScope.h"

struct Picture {
    std::int64_t timestamp;
    Bytes pixels;
};

/// Stands in for a control: runs the pipeline of a description, feeds it through an assembler, never faster than it
/// decodes, and collects what comes out.
class PipelineDriver {
public:
    /// For video, with the strategy `WaitForKeyFrame`; a size of 0 is not set.
    explicit PipelineDriver(const std::string& description, int width = 0, int height = 0,
                            const std::string& dumpFile = "");
    ~PipelineDriver() { pipeline->Stop(); }

    VideoCodecPipeline& Video() { return dynamic_cast<VideoCodecPipeline&>(*pipeline); }

    void Feed(const TestPackets& packets);
    void Feed(ByteSpan datagram);
    /// Until the pipeline's rings are empty.
    void Settle();

    bool AwaitPictures(std::size_t count);
    bool AwaitPictureAt(std::uint32_t timestamp);
    bool AwaitSounds(std::size_t count);

    std::size_t maxBacklog = 1;
    bool keepsFrames = true;
    std::vector<Picture> pictures;
    std::vector<DecodedAudioFrame> sounds;

private:
    void Collect();
    void WaitForBacklog(std::size_t frames);

    PlatformScope platform;
    RingBuffer<DecodedVideoFrame> videoRing{200};
    RingBuffer<DecodedAudioFrame> audioRing{200};
    std::unique_ptr<CodecPipeline> pipeline;
    RtpSequenceAssembler assembler{16};
};
