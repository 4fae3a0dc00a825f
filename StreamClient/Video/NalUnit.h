#pragma once

#include <array>
#include <cstdint>

// The NAL unit header (RFC 6184, section 1.3):  |F|NRI|  Type   |

/// H.264, table 7-1, and RFC 6184, table 1.
enum class NalType : std::uint8_t { Slice = 1, IdrSlice = 5, Sps = 7, Pps = 8, StapA = 24, FuA = 28 };

inline constexpr std::uint8_t kNalTypeMask = 0x1F;
inline constexpr std::array<std::uint8_t, 4> kStartCode{0, 0, 0, 1};

constexpr NalType NalTypeOf(std::uint8_t header) {
    return static_cast<NalType>(header & kNalTypeMask);
}

/// Whether an encoder can have written this header: the forbidden bit is clear and the type is one of H.264's own.
constexpr bool IsValidNalHeader(std::uint8_t header) {
    return !(header & 0x80) && NalTypeOf(header) >= NalType::Slice && NalTypeOf(header) < NalType::StapA;
}
