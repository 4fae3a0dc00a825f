/*
 * Converts one 4:2:0 picture at a time to RGB24, scaling it first if the sizes differ. `TakeInput`
 * only points `input` at three planes, which lie in a decoded frame, in the locked buffer or
 * partly in `splitChroma`. `GiveOutput` does the work on them and ends with `Flush`, which makes
 * room for the next sample. Since the planes are borrowed, `inputBuffer` and `inputLock` have to
 * be held for as long as `input` is set.
 */
#include "Platform/Transforms/VideoProcessor.h"

#include "Platform/Transforms/DecodedPicture.h"

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/row.h>
#include <libyuv/scale.h>

namespace {

constexpr std::uint32_t kMaxOutputSide = 8192;
constexpr int kBytesPerPixel = 3;
// libyuv's box filter adds rows up in 16 bits.
constexpr int kMaxBoxRows = 256;

/// libyuv caps the weight of U in blue at 2.0. Limited-range BT.709 needs 2.112, and would lose up to 13 levels.
const libyuv::YuvConstants& LimitedBt709() {
#if defined(__x86_64__) || defined(__i386__)
    // The copy keeps the 32-byte alignment of libyuv's own tables, which its vector code may count
    // on.
    alignas(32) static const libyuv::YuvConstants kCorrected = [] {
        libyuv::YuvConstants constants = libyuv::kYuvH709Constants;
        // Weights for U and V alternate, and blue takes nothing from V, so only the even places
        // change. 135 / 64 is 2.109, the closest step to 2.112.
        for (std::size_t i = 0; i < std::size(constants.kUVToB); i += 2)
            constants.kUVToB[i] = 135; // In 64ths.
        return constants;
    }();
    return kCorrected;
#else
    return libyuv::kYuvH709Constants;
#endif
}

const libyuv::YuvConstants& MatrixOf(const PictureFormat& format) {
    if (format.bt709)
        return format.fullRange ? libyuv::kYuvF709Constants : LimitedBt709();
    return format.fullRange ? libyuv::kYuvJPEGConstants : libyuv::kYuvI601Constants;
}

} // namespace

HRESULT VideoProcessor::SetMirror(MF_VIDEO_PROCESSOR_MIRROR wanted) {
    mirror = wanted;
    return S_OK;
}

bool VideoProcessor::AcceptInputType(const GUID& subtype, const IMFMediaType& type) {
    const auto format = PictureFormat::From(type);
    if ((subtype != MFVideoFormat_NV12 && subtype != MFVideoFormat_I420) || !format)
        return false;
    Flush(); // A picture taken under the previous type must not be read with this one.
    inputFormat = *format;
    inputIsNv12 = subtype == MFVideoFormat_NV12;
    return true;
}

bool VideoProcessor::AcceptOutputType(const GUID& subtype, const IMFMediaType& type) {
    const auto format = PictureFormat::From(type, kMaxOutputSide);
    if (subtype != MFVideoFormat_RGB24 || !format)
        return false;
    outputFormat = *format;
    return true;
}

void VideoProcessor::OfferOutputType(IMFMediaType& type) const {
    type.SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB24);
    // Offering the input's own size means that a caller who accepts the offer as it stands gets no
    // scaling.
    MFSetAttributeSize(&type, MF_MT_FRAME_SIZE, inputFormat.width, inputFormat.height);
}

MFT_OUTPUT_STREAM_INFO VideoProcessor::OutputStreamInfo() const {
    // At most 8192 * 8192 * 3 = 201,326,592 bytes, so the cast loses nothing.
    return {0, static_cast<std::uint32_t>(outputFormat.LumaSize() * kBytesPerPixel)};
}

HRESULT VideoProcessor::TakeInput(IMFMediaBuffer& buffer, std::optional<std::int64_t> time) {
    const auto* picture = dynamic_cast<DecodedPicture*>(&buffer);
    // Reading the planes directly spares the NV12 copy that `Lock` would make. The formats must
    // agree because the planes are later read with the sizes and the matrix of `inputFormat`.
    if (picture && picture->Format() == inputFormat) {
        const AVFrame& frame = picture->Frame();
        input = Planes{frame.data[0], frame.data[1], frame.data[2], frame.linesize[0], frame.linesize[1]};
    } else {
        if (const HRESULT result = inputLock.Lock(&buffer); result != S_OK)
            return result;
        // The conversion trusts `inputFormat` and would read past the end of a shorter buffer.
        // `Flush` gives back the lock taken just above.
        if (inputLock.Bytes().size() < inputFormat.YuvSize()) {
            Flush();
            return MF_E_BUFFERTOOSMALL;
        }
        input = PlanesOf(inputLock.Bytes().data());
    }
    inputBuffer = &buffer;
    inputTime = time;
    return S_OK;
}

// Finds the planes in an unpadded picture. For 5 by 3 pixels, luma takes 15 bytes and each chroma
// plane 3 * 2 = 6, so in I420 V starts at byte 21. NV12 chroma is first split into the same order,
// U before V, so that both layouts share the return below.
VideoProcessor::Planes VideoProcessor::PlanesOf(const std::uint8_t* bytes) {
    const int stride = inputFormat.ChromaWidth();
    const std::size_t planeSize = inputFormat.ChromaSize();
    const std::uint8_t* chroma = bytes + inputFormat.LumaSize();
    if (inputIsNv12) {
        splitChroma.resize(2 * planeSize);
        libyuv::SplitUVPlane(chroma, 2 * stride, splitChroma.data(), stride, &splitChroma[planeSize], stride, stride,
                             inputFormat.ChromaHeight());
        chroma = splitChroma.data();
    }
    return {bytes, chroma, chroma + planeSize, inputFormat.width, stride};
}

VideoProcessor::Planes VideoProcessor::Scale(const Planes& source) {
    const PictureFormat& from = inputFormat;
    const PictureFormat& to = outputFormat;
    // The source's strides stay in use here, so a decoded frame may have padded rows.
    if (from.width == to.width && from.height == to.height)
        return source;

    scaled.resize(to.YuvSize());
    std::uint8_t* y = scaled.data();
    std::uint8_t* u = y + to.LumaSize();
    std::uint8_t* v = u + to.ChromaSize();
    // The division tells how many source rows go into one output row. From 2160 rows to 9 it is
    // 240 and the box filter is used; to 8 it is 270, and the bilinear filter takes over.
    libyuv::I420Scale(source.y, source.lumaStride, source.u, source.chromaStride, source.v, source.chromaStride,
                      from.width, from.height, y, to.width, u, to.ChromaWidth(), v, to.ChromaWidth(), to.width,
                      to.height, from.height / to.height < kMaxBoxRows ? libyuv::kFilterBox : libyuv::kFilterBilinear);
    return {y, u, v, to.width, to.ChromaWidth()};
}

HRESULT VideoProcessor::GiveOutput(MFT_OUTPUT_DATA_BUFFER& output) {
    ComPtr<IMFMediaBuffer> buffer;
    BufferLock lock;
    if (const HRESULT result = LockOutput(output, buffer, lock); result != S_OK)
        return result;
    // This is the check on the output's size: the conversion below writes through the lock without
    // a limit of its own.
    if (buffer->SetCurrentLength(OutputStreamInfo().cbSize) != S_OK)
        return MF_E_BUFFERTOOSMALL;

    const Planes planes = Scale(*input);
    // A negative height makes libyuv write the bottom row first.
    libyuv::I420ToRGB24Matrix(planes.y, planes.lumaStride, planes.u, planes.chromaStride, planes.v, planes.chromaStride,
                              lock.Space().data(), outputFormat.width * kBytesPerPixel, &MatrixOf(inputFormat),
                              outputFormat.width,
                              mirror == MIRROR_VERTICAL ? outputFormat.height : -outputFormat.height);
    if (inputTime)
        output.pSample->SetSampleTime(*inputTime);
    // Must come last, as the planes may lie in the memory that it lets go. The error returns above
    // skip it, so the picture is kept and the caller can try again with another buffer.
    Flush();
    return S_OK;
}

void VideoProcessor::Flush() {
    // The pointers go first and the buffer last, so that nothing points at memory already given
    // up.
    input.reset();
    inputLock.Unlock();
    inputBuffer = nullptr;
}
