#pragma once

#include "Platform/MediaBuffer.h"
#include "Platform/Transforms/AvDecoder.h"
#include "Platform/Transforms/PictureFormat.h"

/// An NV12 buffer whose picture still lies in the decoder's own planes, much like a video surface. The video
/// processor reads the planes where they are; the NV12 bytes are made only for a caller that locks the buffer.
class DecodedPicture final : public IMFMediaBuffer {
public:
    /// `frame` is planar 4:2:0 with 8 bits.
    explicit DecodedPicture(AvFramePtr frame) : frame(std::move(frame)) {}

    const AVFrame& Frame() const { return *frame; }
    PictureFormat Format() const;

    HRESULT Lock(std::uint8_t** data, std::uint32_t* maxLength, std::uint32_t* currentLength) override;
    HRESULT Unlock() override { return S_OK; }
    HRESULT SetCurrentLength(std::uint32_t /*length*/) override { return E_NOTIMPL; }

private:
    AvFramePtr frame;
    std::vector<std::uint8_t> nv12;
};
