/*
 * Undoes the byte stuffing of a NAL unit and reads the variable-length integers inside it.
 */
#include "StreamClient/Sdp/Rbsp.h"

std::vector<std::uint8_t> RemoveEmulationPrevention(ByteSpan unit) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(unit.size());
    int zeros = 0;
    for (const std::uint8_t byte : unit) {
        if (zeros < 2 || byte != 3)
            bytes.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return bytes;
}

std::int64_t ReadUnsignedExpGolomb(BitReader& reader) {
    std::size_t zeros = 0;
    while (!reader.ReadFlag() && reader.Ok()) {
        // Failing the reader also ends the loop, and keeps the shift below within 64 bits.
        if (++zeros > 31)
            reader.Fail();
    }
    return (std::int64_t{1} << zeros) - 1 + reader.ReadBits(zeros);
}

std::int64_t ReadSignedExpGolomb(BitReader& reader) {
    // Odd codes are positive: 3 gives 2, and 4 gives -2.
    const std::int64_t code = ReadUnsignedExpGolomb(reader);
    return code % 2 == 1 ? (code + 1) / 2 : -(code / 2);
}
