#pragma once

#include "StreamCommon/RingBuffer.h"

/// One block of interleaved PCM for the host.
struct DecodedAudioFrame {
    std::int64_t timestamp = 0; ///< The decoder's sample time, in units of 100 ns.
    std::vector<std::uint8_t> data;
    std::int32_t samplesPerSecond = 0;
    std::int32_t numOfChannels = 0;
    std::int32_t bitsPerSample = 0;
};

template <>
inline constexpr std::string_view kRingName<DecodedAudioFrame> = "RingBuffer<struct DecodedAudioFrame>";
