#pragma once

#include "Platform/Transforms/AvDecoder.h"
#include "Platform/Transforms/SoftwareTransform.h"

extern "C" {
#include <libswresample/swresample.h>
}

/// Raw AAC access units, one a sample, to interleaved 16-bit PCM in the rate and channel count of the output type.
/// Output times run on from 0 in units of 100 ns.
class AacDecoder final : public SoftwareTransform {
public:
    AacDecoder() : SoftwareTransform(MFMediaType_Audio) {}

private:
    struct SoundFormat {
        int rate = 0;
        int channels = 0;

        static std::optional<SoundFormat> From(const IMFMediaType& type);
        bool operator==(const SoundFormat&) const = default;
    };

    bool AcceptInputType(const GUID& subtype, const IMFMediaType& type) override;
    bool AcceptOutputType(const GUID& subtype, const IMFMediaType& type) override;
    void OfferOutputType(IMFMediaType& type) const override;
    MFT_OUTPUT_STREAM_INFO OutputStreamInfo() const override;
    HRESULT TakeInput(IMFMediaBuffer& buffer, std::optional<std::int64_t> time) override;
    HRESULT GiveOutput(MFT_OUTPUT_DATA_BUFFER& output) override;
    bool HasOutput() const override { return !pcm.empty(); }
    void Flush() override;

    bool PrepareConverter(AVFrame& frame);
    void Convert(AVFrame& frame);

    std::unique_ptr<AvDecoder> decoder;
    SoundFormat inputFormat;
    SoundFormat outputFormat;
    std::unique_ptr<SwrContext, AvDeleter<swr_free>> converter;
    SoundFormat converterInput; ///< What the stream really holds, which SBR and parametric stereo change.
    std::vector<std::int16_t> pcm;
    std::int64_t samplesGiven = 0;
};
