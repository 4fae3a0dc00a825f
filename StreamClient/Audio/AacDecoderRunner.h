#pragma once

#include "StreamClient/Audio/DecodedAudioFrame.h"
#include "StreamClient/Media/TransformDecoder.h"
#include "StreamClient/Sdp/MediaDescriptions.h"
#include "StreamCommon/RingBufferIMFSample.h"
#include "StreamCommon/RunnerBase.h"

/// The thread that decodes AAC into 16-bit PCM, at the RTP clock rate and in the channels that `config` names. Each
/// buffer of an input sample is one access unit.
class AacDecoderRunner final : public RunnerBase {
public:
    AacDecoderRunner();
    ~AacDecoderRunner() override { StopThread(); }

    /// Needs Media Foundation started.
    bool Setup(RingBufferIMFSample* encoded, RingBuffer<DecodedAudioFrame>* output,
               const MediaDescriptionAudioAAC& description);
    IMFMediaType* GetOutputMediaType() const { return outputMediaType.get(); }

private:
    void Run() override;

    bool ConfigureDecoder(const MediaDescriptionAudioAAC& description, const Log& log = Log());
    static ComPtr<IMFMediaType> CreateInputMediaType(const MediaDescriptionAudioAAC& description);
    static ComPtr<IMFMediaType> CreateOutputMediaType(const MediaDescriptionAudioAAC& description);

    bool DecodeUnits(const IMFSample& units, const Log& log = Log());
    void PushSound(const IMFSample& sound, const Log& log);
    bool IMFSampleToDecodedAudioFrame(const IMFSample& sample, DecodedAudioFrame& frame) const;

    RingBufferIMFSample* encodedRing = nullptr;
    RingBuffer<DecodedAudioFrame>* outputRing = nullptr;
    TransformDecoder decoder;
    ComPtr<IMFMediaType> outputMediaType;
    std::int32_t channels = 0;
    std::int32_t sampleRate = 0;
    std::uint32_t outputCount = 0;
};
