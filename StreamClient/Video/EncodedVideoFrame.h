#pragma once

#include "StreamCommon/RingBuffer.h"

/// One compressed VP8 frame.
struct EncodedVideoFrame {
    std::uint64_t timestamp = 0; ///< The RTP timestamp.
    std::vector<std::uint8_t> data;
};

template <>
inline constexpr std::string_view kRingName<EncodedVideoFrame> = "RingBuffer<struct EncodedVideoFrame>";
