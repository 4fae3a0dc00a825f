/*
 * Translates between the attributes of a media type and the plain description that the transforms
 * calculate with.
 */
#include "Platform/Transforms/PictureFormat.h"

#include "Platform/MediaGuids.h"

std::optional<PictureFormat> PictureFormat::From(const IMFMediaType& type, std::uint32_t maxSide) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    MFGetAttributeSize(&type, MF_MT_FRAME_SIZE, &width, &height);
    // Checked before the casts, so neither side turns negative. The largest picture, 32768 by
    // 32768, takes 1.5 GiB, which `YuvSize` can still hold in 32 bits.
    if (width == 0 || height == 0 || width > maxSide || height > maxSide)
        return std::nullopt;
    return PictureFormat{static_cast<int>(width), static_cast<int>(height),
                         MFGetAttributeUINT32(&type, MF_MT_YUV_MATRIX, 0) == MFVideoTransferMatrix_BT709,
                         MFGetAttributeUINT32(&type, MF_MT_VIDEO_NOMINAL_RANGE, 0) == MFNominalRange_0_255};
}

void PictureFormat::Describe(IMFMediaType& type) const {
    MFSetAttributeSize(&type, MF_MT_FRAME_SIZE, width, height);
    // Without the BT.709 flag this names BT.601 outright, and `From` reads that back as the same
    // flag.
    type.SetUINT32(MF_MT_YUV_MATRIX, bt709 ? MFVideoTransferMatrix_BT709 : MFVideoTransferMatrix_BT601);
    type.SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, fullRange ? MFNominalRange_0_255 : MFNominalRange_16_235);
}
