#include "Platform/Transforms/H264Decoder.h"

#include <cstring>
#include <utility>

namespace {

constexpr int kNonIdrSlice = 1;
constexpr int kIdrSlice = 5;
constexpr std::size_t kStartCodeSize = 3;
constexpr std::array<std::uint8_t, 5> kAccessUnitDelimiter{0, 0, 1, 0x09, 0xF0};

/// Takes the first unit, with its start code, off `bytes`, and gives it from its header on.
std::span<const std::uint8_t> TakeUnit(std::span<const std::uint8_t>& bytes) {
    const auto skipToStartCode = [&bytes] {
        const auto* found =
            static_cast<const std::uint8_t*>(memmem(bytes.data(), bytes.size(), "\0\0\1", kStartCodeSize));
        bytes = bytes.subspan(found ? found - bytes.data() : bytes.size());
    };
    skipToStartCode();
    bytes = bytes.subspan(std::min(kStartCodeSize, bytes.size()));
    const auto unit = bytes;
    skipToStartCode();
    return unit.first(unit.size() - bytes.size());
}

int TypeOf(std::span<const std::uint8_t> unit) {
    return unit.front() & 0x1F;
}

bool IsSlice(std::span<const std::uint8_t> unit) {
    return unit.size() > 1 && (TypeOf(unit) == kNonIdrSlice || TypeOf(unit) == kIdrSlice);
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
    const HRESULT result = input.Lock(&buffer);
    undecoded = input.Bytes();
    inputTime = time;
    return result;
}

/// Together with the units in front of it, which belong to its picture.
void H264Decoder::DecodeNextSlice() {
    const auto units = undecoded;
    std::span<const std::uint8_t> unit;
    while (!undecoded.empty() && !IsSlice(unit))
        unit = TakeUnit(undecoded);
    // `first_mb_in_slice` leads a slice, and as an Exp-Golomb code 0 is a single set bit (H.264, 7.3.3).
    if (IsSlice(unit) && (unit[1] & 0x80))
        BeginPicture(TypeOf(unit) == kIdrSlice);
    Decode(units.first(units.size() - undecoded.size()));
}

void H264Decoder::BeginPicture(bool isIdr) {
    EndPicture();
    const PictureRecord& previous = records[current];
    troubled |= !previous.finished;
    // All that follows a broken foundation is built on it. After a restart nothing comes out before an entry point.
    if ((troubled && isIdr) || (!previous.finished && previous.isFoundation))
        Restart();
    current = (current + 1) % records.size();
    records[current] = {inputTime, std::exchange(blank, false) || isIdr, false};
}

/// Only a packet outside chunk mode tells libavcodec that a picture is over. Without one it would wait for missing
/// slices, and apply the picture's SEI, a recovery point too, to all that follow.
void H264Decoder::EndPicture() {
    decoder.Context().flags2 &= ~AV_CODEC_FLAG2_CHUNKS;
    Decode(kAccessUnitDelimiter);
    decoder.Context().flags2 |= AV_CODEC_FLAG2_CHUNKS;
}

/// Lets out the pictures that are held back and forgets all but the parameter sets. That includes the reordering
/// delay, which garbage can raise and libavcodec never lowers.
void H264Decoder::Restart() {
    decoder.Drain();
    ReceivePictures();
    decoder.Flush();
    decoder.Context().has_b_frames = 0;
    blank = true;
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
    if (pictures.empty())
        DecodeNextSlice();
    if (pictures.empty()) {
        output.dwStatus = MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE;
        return undecoded.empty() ? MF_E_TRANSFORM_NEED_MORE_INPUT : S_OK;
    }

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
    blank = true;
    undecoded = {};
    pictures.clear();
}
