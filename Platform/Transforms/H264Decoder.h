#pragma once

#include "Platform/Transforms/DecodedPicture.h"
#include "Platform/Transforms/SoftwareTransform.h"

#include <array>
#include <deque>

/// H.264 in Annex B form to NV12 pictures in display order. A picture may come as several samples, and comes out
/// with its last slice. One that was never decoded down to its last row does not come out at all.
///
/// A few bytes can hold hundreds of pictures, so each request for output decodes one slice at the most.
class H264Decoder final : public SoftwareTransform {
public:
    H264Decoder();

private:
    /// What we know about a picture that libavcodec has been given and may still hold back for reordering.
    struct PictureRecord {
        std::optional<std::int64_t> time;
        bool isFoundation = false; ///< An IDR picture, or the first that the decoder has.
        bool finished = true;
    };

    bool AcceptInputType(const GUID& subtype, const IMFMediaType& type) override;
    bool AcceptOutputType(const GUID& subtype, const IMFMediaType& type) override;
    void OfferOutputType(IMFMediaType& type) const override;
    MFT_OUTPUT_STREAM_INFO OutputStreamInfo() const override;
    HRESULT TakeInput(IMFMediaBuffer& buffer, std::optional<std::int64_t> time) override;
    HRESULT GiveOutput(MFT_OUTPUT_DATA_BUFFER& output) override;
    bool HasOutput() const override { return !pictures.empty() || !undecoded.empty(); }
    void Flush() override;

    void DecodeNextSlice();
    void BeginPicture(bool isIdr);
    void EndPicture();
    void Restart();
    void Decode(std::span<const std::uint8_t> units);
    void ReceivePictures();
    static void OnRowsDecoded(AVCodecContext* context, const AVFrame* frame, int* offsets, int top, int structure,
                              int rows);

    AvDecoder decoder{AV_CODEC_ID_H264};
    PictureFormat outputFormat;

    BufferLock input;
    std::span<const std::uint8_t> undecoded; ///< The rest of `input`.
    std::optional<std::int64_t> inputTime;

    /// Used in a circle, far longer than any reordering; a frame's `pts` is its place here.
    std::array<PictureRecord, 256> records;
    std::size_t current = 0;
    bool blank = true;     ///< No picture has been begun since the last restart.
    bool troubled = false; ///< A picture has been left unfinished since then.
    std::deque<ComPtr<DecodedPicture>> pictures;
};
