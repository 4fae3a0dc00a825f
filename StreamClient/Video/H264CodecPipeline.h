#pragma once

#include "StreamClient/Video/H264DecoderRunner.h"
#include "StreamClient/Video/H264RtpParser.h"
#include "StreamClient/Video/VideoCodecPipeline.h"

/// The decoder needs the picture size from an SPS. With one in the description it is set up at once; otherwise the
/// socket thread sets it up and starts it when the first one arrives in the stream.
class H264CodecPipeline final : public VideoCodecPipeline {
public:
    explicit H264CodecPipeline(RingBuffer<DecodedVideoFrame>& outputRing);

    ErrorCode Setup(const MediaDescriptionVideoH264& description, bool enableSaveReceivedVideoToFile,
                    const std::string& path);
    ErrorCode Start() override;
    void Stop() override;
    void HandleRtpPacket(RtpPacketPtr packet) override;
    std::size_t Backlog() const override { return encodedRing.Size() + decodedRing.Size(); }

private:
    void SetupWhenSpsReceived();
    bool OnSps(ByteSpan sps);
    ErrorCode SetupDecoderAndTransform(int width, int height);
    ErrorCode StartDecoderAndTransform();
    void PushReadySample();

    H264RtpParser rtpParser;
    RingBufferIMFSample encodedRing{kRingCapacity};
    H264DecoderRunner decoderRunner;
    bool waitingForSps = false;
    bool stopped = false;
};
