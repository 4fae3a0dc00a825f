#pragma once

#include "Platform/MediaBuffer.h"
#include "StreamCommon/RingBuffer.h"

/// One RGB24 picture for the host.
struct DecodedVideoFrame {
    std::int64_t timestamp = 0; ///< The RTP timestamp.
    BufferLock data;            ///< The buffer that the picture was converted into, which nothing else holds.
};

template <>
inline constexpr std::string_view kRingName<DecodedVideoFrame> = "RingBuffer<struct DecodedVideoFrame>";
