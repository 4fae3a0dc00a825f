#pragma once

#include "Platform/Sample.h"

#include <vpx/vpx_image.h>

namespace VpxUtils {

/// Copies a decoded image into a new sample, as I420 without gaps between the rows.
bool ImageToIMFSample(const vpx_image_t& image, std::int64_t sampleTime, IMFSample** sample);

} // namespace VpxUtils
