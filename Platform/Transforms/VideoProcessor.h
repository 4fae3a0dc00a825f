#pragma once

#include "Platform/Transforms/PictureFormat.h"
#include "Platform/Transforms/SoftwareTransform.h"

/// NV12 or I420 to RGB24 of any size up to 8192 pixels a side. RGB24 is the bytes B, G, R in unpadded rows, the
/// bottom row first; the vertical mirror puts the top row first.
class VideoProcessor final : public SoftwareTransform, public IMFVideoProcessorControl {
public:
    VideoProcessor() : SoftwareTransform(MFMediaType_Video) {}

    HRESULT SetMirror(MF_VIDEO_PROCESSOR_MIRROR wanted) override;

private:
    /// A borrowed I420 picture.
    struct Planes {
        const std::uint8_t* y;
        const std::uint8_t* u;
        const std::uint8_t* v;
        int lumaStride;
        int chromaStride;
    };

    bool AcceptInputType(const GUID& subtype, const IMFMediaType& type) override;
    bool AcceptOutputType(const GUID& subtype, const IMFMediaType& type) override;
    void OfferOutputType(IMFMediaType& type) const override;
    MFT_OUTPUT_STREAM_INFO OutputStreamInfo() const override;
    HRESULT TakeInput(IMFMediaBuffer& buffer, std::optional<std::int64_t> time) override;
    HRESULT GiveOutput(MFT_OUTPUT_DATA_BUFFER& output) override;
    bool HasOutput() const override { return input.has_value(); }
    void Flush() override;

    Planes PlanesOf(const std::uint8_t* bytes);
    Planes Scale(const Planes& source);

    PictureFormat inputFormat;
    bool inputIsNv12 = false;
    PictureFormat outputFormat;
    MF_VIDEO_PROCESSOR_MIRROR mirror = MIRROR_NONE;

    std::optional<Planes> input;
    std::optional<std::int64_t> inputTime;
    ComPtr<IMFMediaBuffer> inputBuffer;
    BufferLock inputLock;

    std::vector<std::uint8_t> splitChroma;
    std::vector<std::uint8_t> scaled;
};
