#pragma once

#include "StreamCommon/BitReader.h"

#include <optional>

/// What we need of an H.264 sequence parameter set.
struct SequenceParameters {
    int width = 0; ///< After cropping.
    int height = 0;
    std::int64_t referenceFrames = 0; ///< How many pictures the decoder keeps for later ones to refer to.
    bool fitsNv12 = true;             ///< 8 bits, in 4:2:0 or grey.
};

namespace SpsParser {

/// `unit` begins with its NAL header. Nothing for a set that is unusable: another kind of unit, cut short, or with a
/// side that is not 1 to 8192 pixels.
std::optional<SequenceParameters> Parse(ByteSpan unit);

/// Whether a picture parameter set has scaling lists that are cut short or out of range.
bool HasBrokenScalingLists(ByteSpan pps);

} // namespace SpsParser
