#pragma once

#include "StreamCommon/BitReader.h"

#include <optional>

struct PictureSize {
    int width = 0;
    int height = 0;

    bool operator==(const PictureSize&) const = default;
};

namespace SpsParser {

/// The picture size, after cropping, from an H.264 sequence parameter set that begins with its NAL header. Nothing
/// for a set that is unusable: another kind of unit, cut short, or with a side that is not 1 to 8192 pixels.
std::optional<PictureSize> Parse(ByteSpan unit);

/// Whether a picture parameter set has scaling lists that are cut short or out of range.
bool HasBrokenScalingLists(ByteSpan pps);

} // namespace SpsParser
