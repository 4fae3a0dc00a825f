/*
 * Copies the three planes of a libvpx image, Y, U and V in turn, into one Media Foundation buffer
 * and wraps that in a sample.
 */
#include "StreamClient/Video/VpxUtils.h"

#include "StreamCommon/Log.h"
#include "StreamCommon/MfUtils.h"

#include <algorithm>

namespace {

constexpr std::array kPlanes{VPX_PLANE_Y, VPX_PLANE_U, VPX_PLANE_V};

// Odd sides round up, so that the last column keeps its colour: a width of 5 with a shift of 1
// gives (5 + 1) >> 1 = 3.
std::uint32_t PlaneWidth(const vpx_image_t& image, int plane) {
    return plane == VPX_PLANE_Y || image.x_chroma_shift == 0 ? image.d_w : (image.d_w + 1) >> image.x_chroma_shift;
}

std::uint32_t PlaneHeight(const vpx_image_t& image, int plane) {
    return plane == VPX_PLANE_Y || image.y_chroma_shift == 0 ? image.d_h : (image.d_h + 1) >> image.y_chroma_shift;
}

} // namespace

bool VpxUtils::ImageToIMFSample(const vpx_image_t& image, std::int64_t sampleTime, IMFSample** sample) {
    std::uint32_t size = 0;
    for (const int plane : kPlanes)
        size += PlaneWidth(image, plane) * PlaneHeight(image, plane);

    ComPtr<IMFMediaBuffer> buffer;
    BufferLock lock;
    if (Failed(MFCreateMemoryBuffer(size, buffer.Put()), "Failed to create memory buffer") ||
        lock.Lock(buffer.get()) != S_OK)
        return false;
    std::uint8_t* target = lock.Space().data();
    for (const int plane : kPlanes) {
        // Goes row by row because the stride may exceed the visible width, and that padding must
        // not get into the sample.
        for (std::ptrdiff_t row = 0; row < PlaneHeight(image, plane); ++row)
            target = std::copy_n(image.planes[plane] + row * image.stride[plane], PlaneWidth(image, plane), target);
    }
    return MfUtils::WrapBuffer(*buffer, size, sampleTime, sample);
}
