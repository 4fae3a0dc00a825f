/*
 * Holds the VP8 stages of a video pipeline, from RTP packets to decoded pictures.
 */
#pragma once

#include "StreamClient/Sdp/MediaDescriptions.h"
#include "StreamClient/Video/VideoCodecPipeline.h"
#include "StreamClient/Video/Vp8DecoderRunner.h"
#include "StreamClient/Video/Vp8RtpParser.h"

/// VP8 needs nothing from the description: every key frame carries the picture size.
class Vp8CodecPipeline final : public VideoCodecPipeline {
public:
    explicit Vp8CodecPipeline(RingBuffer<DecodedVideoFrame>& outputRing);

    ErrorCode Setup(const MediaDescriptionVideoVp8& description, bool enableSaveReceivedVideoToFile,
                    const std::string& path);
    ErrorCode Start() override;
    void Stop() override;
    void HandleRtpPacket(RtpPacketPtr packet) override;
    std::size_t Backlog() const override { return encodedRing.Size() + decodedRing.Size(); }

private:
    Vp8RtpParser rtpParser;
    // Must stay declared before the decoder runner. Members are destroyed in reverse order, so the
    // runner's destructor stops its thread while the ring it reads from still exists.
    RingBuffer<EncodedVideoFrame> encodedRing{kRingCapacity};
    Vp8DecoderRunner decoderRunner;
};
