#pragma once

#include <cstdint>
#include <span>

using ByteSpan = std::span<const std::uint8_t>;

/// Reads a peer's bits and bytes, the most significant first. A read past the end gives zero or nothing and fails
/// the reader for good, so a parser reads straight down and asks `Ok` once.
class BitReader {
public:
    explicit BitReader(ByteSpan bytes) : bytes(bytes) {}

    bool Ok() const { return ok; }
    void Fail() { ok = false; }
    std::size_t BitsLeft() const { return ok ? bytes.size() * 8 - position : 0; }

    /// Up to 32 bits.
    std::uint32_t ReadBits(std::size_t count) {
        const std::size_t start = position;
        if (count > 32)
            Fail();
        if (!Skip(count))
            return 0;
        std::uint64_t window = 0;
        for (std::size_t i = start / 8; i * 8 < position; ++i)
            window = window << 8 | bytes[i];
        const std::size_t unreadBits = (8 - position % 8) % 8;
        return static_cast<std::uint32_t>(window >> unreadBits & ((std::uint64_t{1} << count) - 1));
    }

    bool ReadFlag() { return ReadBits(1) != 0; }
    std::uint8_t ReadUint8() { return static_cast<std::uint8_t>(ReadBits(8)); }
    std::uint16_t ReadUint16() { return static_cast<std::uint16_t>(ReadBits(16)); }

    bool Skip(std::size_t bits) {
        if (bits > BitsLeft())
            Fail();
        else
            position += bits;
        return ok;
    }

    /// At a byte boundary.
    ByteSpan ReadBytes(std::size_t count) {
        const std::size_t start = position / 8;
        return Skip(count * 8) ? bytes.subspan(start, count) : ByteSpan();
    }

    ByteSpan ReadRest() { return ReadBytes(BitsLeft() / 8); }

private:
    ByteSpan bytes;
    std::size_t position = 0;
    bool ok = true;
};
