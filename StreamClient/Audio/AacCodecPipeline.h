/*
 * Declares the pipeline that owns the AAC parser, the ring of undecoded samples and the decoder
 * thread, and only refers to the ring for decoded sound, which must therefore outlive it.
 */
#pragma once

#include "StreamClient/Audio/AacDecoderRunner.h"
#include "StreamClient/Audio/AacRtpParser.h"
#include "StreamClient/Media/CodecPipeline.h"

/// From RTP packets to blocks of PCM in the control's ring.
class AacCodecPipeline final : public CodecPipeline {
public:
    explicit AacCodecPipeline(RingBuffer<DecodedAudioFrame>& outputRing);

    ErrorCode Setup(const MediaDescriptionAudioAAC& description);
    ErrorCode Start() override;
    void Stop() override;
    void HandleRtpPacket(RtpPacketPtr packet) override;
    std::size_t Backlog() const override { return encodedRing.Size(); }

private:
    RingBuffer<DecodedAudioFrame>& outputRing;
    AacRtpParser rtpParser;
    RingBufferIMFSample encodedRing{kRingCapacity};
    // Stays below encodedRing, which its thread reads: members are destroyed in reverse order, so
    // the thread ends before the ring goes.
    AacDecoderRunner decoderRunner;
};
