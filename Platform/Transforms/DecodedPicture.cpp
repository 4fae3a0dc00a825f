/*
 * Reads a picture's format off the decoded frame and packs its planes into NV12 the first time the
 * buffer is locked.
 */
#include "Platform/Transforms/DecodedPicture.h"

#include <libyuv/convert_from.h>

PictureFormat DecodedPicture::Format() const {
    return {frame->width, frame->height, frame->colorspace == AVCOL_SPC_BT709, frame->color_range == AVCOL_RANGE_JPEG};
}

HRESULT DecodedPicture::Lock(std::uint8_t** data, std::uint32_t* maxLength, std::uint32_t* currentLength) {
    const PictureFormat format = Format();
    // Later locks hand out the same bytes again, with whatever a caller has written to them.
    if (nv12.empty()) {
        nv12.resize(format.YuvSize());
        // A chroma row holds U and V in pairs: 5 pixels have 3 chroma columns, so 6 bytes.
        libyuv::I420ToNV12(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                           frame->linesize[2], nv12.data(), format.width, &nv12[format.LumaSize()],
                           2 * format.ChromaWidth(), format.width, format.height);
    }
    *data = nv12.data();
    for (std::uint32_t* length : {maxLength, currentLength}) {
        if (length)
            *length = format.YuvSize();
    }
    return S_OK;
}
