#include "Platform/Transforms/H264Decoder.h"

#include <cstring>

namespace {

constexpr int kNonIdrSlice = 1;
constexpr int kIdrSlice = 5;
constexpr std::size_t kStartCodeSize = 3;
constexpr std::array<std::uint8_t, 5> kAccessUnitDelimiter{0, 0, 1, 0x09, 0xF0};

/// The offset of the start code of the first slice at or after `from` that begins a picture, or the size of `bytes`.
/// `first_mb_in_slice` leads a slice, and as an Exp-Golomb code 0 is a single set bit (H.264, 7.3.3).
std::size_t FindPictureStart(std::span<const std::uint8_t> bytes, std::size_t from) {
    while (from < bytes.size()) {
        const void* found = memmem(&bytes[from], bytes.size() - from, "\0\0\1", kStartCodeSize);
        if (!found)
            break;
        const std::size_t start = static_cast<const std::uint8_t*>(found) - bytes.data();
        from = start + kStartCodeSize;
        if (from + 1 >= bytes.size())
            break;
        const int type = bytes[from] & 0x1F;
        if ((type == kNonIdrSlice || type == kIdrSlice) && (bytes[from + 1] & 0x80))
            return start;
    }
    return bytes.size();
}

bool Is420(const AVFrame& frame) {
    return frame.format == AV_PIX_FMT_YUV420P || frame.format == AV_PIX_FMT_YUVJ420P;
}

} // namespace

H264Decoder::H264Decoder() : SoftwareTransform(MFMediaType_Video) {
    AVCodecContext& context = decoder.Context();
    context.flags |= AV_CODEC_FLAG_UNALIGNED; // Crop exactly, on the left too.
    context.flags2 |= AV_CODEC_FLAG2_CHUNKS;
    context.error_concealment = 0; // It would paint over the slices that are yet to come, after every sample.
    context.opaque = this;
    context.draw_horiz_band = OnRowsDecoded;
    context.slice_flags = SLICE_FLAG_CODED_ORDER | SLICE_FLAG_ALLOW_FIELD;
}

bool H264Decoder::AcceptInputType(const GUID& subtype, const IMFMediaType& /*type*/) {
    return subtype == MFVideoFormat_H264 && (decoder.IsOpen() || decoder.Open());
}

bool H264Decoder::AcceptOutputType(const GUID& subtype, const IMFMediaType& type) {
    const auto format = PictureFormat::From(type);
    if (subtype != MFVideoFormat_NV12 || !format)
        return false;
    outputFormat = *format;
    return true;
}

void H264Decoder::OfferOutputType(IMFMediaType& type) const {
    type.SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    (pictures.empty() ? outputFormat : pictures.front()->Format()).Describe(type);
}

MFT_OUTPUT_STREAM_INFO H264Decoder::OutputStreamInfo() const {
    return {MFT_OUTPUT_STREAM_PROVIDES_SAMPLES, outputFormat.YuvSize()};
}

HRESULT H264Decoder::TakeInput(IMFMediaBuffer& buffer, std::optional<std::int64_t> time) {
    BufferLock lock;
    if (const HRESULT result = lock.Lock(&buffer); result != S_OK)
        return result;

    // libavcodec takes one picture at a time, so the sample is cut in front of every picture but its first.
    const auto bytes = lock.Bytes();
    std::size_t decoded = 0;
    std::size_t start = FindPictureStart(bytes, 0);
    while (start < bytes.size()) {
        BeginPicture(time, (bytes[start + kStartCodeSize] & 0x1F) == kIdrSlice);
        start = FindPictureStart(bytes, start + kStartCodeSize);
        Decode(bytes.subspan(decoded, start - decoded));
        decoded = start;
    }
    Decode(bytes.subspan(decoded));
    return S_OK;
}

void H264Decoder::BeginPicture(std::optional<std::int64_t> time, bool isIdr) {
    const PictureRecord& previous = records[current];
    if (!previous.finished)
        AbandonPicture();
    // All that follows a broken IDR picture is built on it. After a restart nothing comes out before the next one.
    if ((troubled && isIdr) || (!previous.finished && previous.isIdr))
        Restart();
    current = (current + 1) % records.size();
    records[current] = {time, isIdr, false};
}

/// libavcodec would wait for the missing slices and refuse every other picture. A packet outside chunk mode makes it
/// give up on them.
void H264Decoder::AbandonPicture() {
    decoder.Context().flags2 &= ~AV_CODEC_FLAG2_CHUNKS;
    Decode(kAccessUnitDelimiter);
    decoder.Context().flags2 |= AV_CODEC_FLAG2_CHUNKS;
    troubled = true;
}

/// Lets out the pictures that are held back and forgets all but the parameter sets. That includes the reordering
/// delay, which garbage can raise and libavcodec never lowers.
void H264Decoder::Restart() {
    decoder.Drain();
    ReceivePictures();
    decoder.Flush();
    decoder.Context().has_b_frames = 0;
    troubled = false;
}

void H264Decoder::OnRowsDecoded(AVCodecContext* context, const AVFrame* /*frame*/, int* /*offsets*/, int top,
                                int /*structure*/, int rows) {
    auto& self = *static_cast<H264Decoder*>(context->opaque);
    if (top + rows >= context->height)
        self.records[self.current].finished = true;
}

void H264Decoder::Decode(std::span<const std::uint8_t> units) {
    decoder.Send(units, static_cast<std::int64_t>(current));
    ReceivePictures();
}

void H264Decoder::ReceivePictures() {
    while (AvFramePtr frame = decoder.Receive()) {
        if (Is420(*frame) && static_cast<std::size_t>(frame->pts) < records.size() && records[frame->pts].finished)
            pictures.push_back(MakeCom<DecodedPicture>(std::move(frame)));
    }
}

HRESULT H264Decoder::GiveOutput(MFT_OUTPUT_DATA_BUFFER& output) {
    DecodedPicture& picture = *pictures.front();
    if (picture.Format() != outputFormat) {
        output.dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
        return MF_E_TRANSFORM_STREAM_CHANGE;
    }
    output.pSample = MakeCom<IMFSample>();
    output.pSample->AddBuffer(&picture);
    if (const auto time = records[picture.Frame().pts].time)
        output.pSample->SetSampleTime(*time);
    pictures.pop_front();
    return S_OK;
}

void H264Decoder::Flush() {
    decoder.Flush();
    pictures.clear();
}
