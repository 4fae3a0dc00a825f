#include "StreamClient/Video/NalUnit.h"

#include "StreamClient/Sdp/Rbsp.h"

namespace {

constexpr std::int64_t kIntraSlice = 2;
constexpr std::size_t kRecoveryPoint = 6;

/// A message's type or size: bytes that add up, as far as the first that is not FF (H.264, 7.3.2.3.1).
std::size_t ReadSeiNumber(BitReader& reader) {
    std::size_t number = 0;
    for (std::uint8_t byte = 0xFF; byte == 0xFF; number += byte)
        byte = reader.ReadUint8();
    return number;
}

} // namespace

// H.264, 7.3.3. The types 5 to 9 are 0 to 4 again, for a picture whose slices are all alike.
bool IsIntraSlice(ByteSpan slice) {
    BitReader reader(slice.subspan(1));
    ReadUnsignedExpGolomb(reader); // first_mb_in_slice
    return ReadUnsignedExpGolomb(reader) % 5 == kIntraSlice && reader.Ok();
}

bool HasRecoveryPoint(ByteSpan sei) {
    const std::vector<std::uint8_t> bytes = RemoveEmulationPrevention(sei.subspan(1));
    BitReader reader(bytes);
    while (reader.BitsLeft() > 0) {
        if (ReadSeiNumber(reader) == kRecoveryPoint)
            return true;
        reader.ReadBytes(ReadSeiNumber(reader));
    }
    return false;
}
