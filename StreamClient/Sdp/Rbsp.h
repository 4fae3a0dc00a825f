#pragma once

#include "StreamCommon/BitReader.h"

#include <vector>

// For reading the raw byte sequence payload of an H.264 NAL unit.

/// Drops the 03 of each 00 00 03 (H.264, 7.4.1).
std::vector<std::uint8_t> RemoveEmulationPrevention(ByteSpan unit);

/// ue(v), H.264, 9.1.
std::int64_t ReadUnsignedExpGolomb(BitReader& reader);
/// se(v), H.264, 9.1.1.
std::int64_t ReadSignedExpGolomb(BitReader& reader);
