#pragma once

#include "StreamCommon/BitReader.h"

#include <array>

// The NAL unit header (RFC 6184, section 1.3):  |F|NRI|  Type   |

/// H.264, table 7-1, and RFC 6184, table 1.
enum class NalType : std::uint8_t { Slice = 1, IdrSlice = 5, Sei = 6, Sps = 7, Pps = 8, StapA = 24, FuA = 28 };

inline constexpr std::uint8_t kNalTypeMask = 0x1F;
inline constexpr std::array<std::uint8_t, 4> kStartCode{0, 0, 0, 1};

constexpr NalType NalTypeOf(std::uint8_t header) {
    return static_cast<NalType>(header & kNalTypeMask);
}

/// Types 0, 30 and 31, which a receiver ignores (RFC 6184, section 5.2).
constexpr bool HasReservedType(std::uint8_t header) {
    const int type = header & kNalTypeMask;
    return type == 0 || type >= 30;
}

// Each of these takes a unit with its header.

bool IsIntraSlice(ByteSpan slice);
/// Whether an SEI says that decoding may begin with the coming picture (H.264, D.2.8).
bool HasRecoveryPoint(ByteSpan sei);
