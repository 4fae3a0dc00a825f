/*
 * Computes SHA-1 one byte at a time: bytes gather in a 16-word block, each full block is folded
 * into the running hash, and finishing pads the message and writes the digest out. Finishing
 * alters the state, so another message needs a fresh start first.
 */
#include "EtwLogging/Sha1.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::uint64_t kBlockSize = 64;

/// The round's function plus its constant (sections 4.1.1 and 4.2.1).
std::uint32_t Mix(std::size_t round, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    if (round < 20)
        return ((b & c) | (~b & d)) + 0x5A827999;
    if (round < 40)
        return (b ^ c ^ d) + 0x6ED9EBA1;
    if (round < 60)
        return ((b & c) | (b & d) | (c & d)) + 0x8F1BBCDC;
    return (b ^ c ^ d) + 0xCA62C1D6;
}

} // namespace

void Sha1::Start() {
    hash = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    length = 0;
}

void Sha1::AppendByte(std::uint8_t byte) {
    std::uint32_t& word = block[length % kBlockSize / 4];
    // Four shifts push a word's old content out completely, so the block needs no clearing. The
    // first byte ends up highest, whatever the host's byte order.
    word = word << 8 | byte;
    if (++length % kBlockSize == 0)
        ProcessBlock();
}

void Sha1::Append(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes)
        AppendByte(byte);
}

void Sha1::Finish(std::span<std::uint8_t> digest) {
    // Section 5.1.1: a set bit, zeros, and the message's length in bits to end the block.
    const std::uint64_t bits = length * 8;
    // `bits` is taken beforehand because padding raises `length` too. For 3 bytes, 0x80, 52 zeros
    // and 8 length bytes complete the 64. With 56 bytes the padding runs on into a second block.
    AppendByte(0x80);
    while (length % kBlockSize != kBlockSize - sizeof bits)
        AppendByte(0);
    for (int shift = 56; shift >= 0; shift -= 8)
        AppendByte(static_cast<std::uint8_t>(bits >> shift));

    for (std::size_t i = 0; i < std::min(digest.size(), sizeof hash); ++i)
        digest[i] = static_cast<std::uint8_t>(hash[i / 4] >> (24 - 8 * (i % 4)));
}

// Section 6.1.2.
void Sha1::ProcessBlock() {
    std::array<std::uint32_t, 80> schedule{};
    std::ranges::copy(block, schedule.begin());
    for (std::size_t i = block.size(); i < schedule.size(); ++i)
        schedule[i] = std::rotl(schedule[i - 3] ^ schedule[i - 8] ^ schedule[i - 14] ^ schedule[i - 16], 1);

    auto working = hash;
    for (std::size_t round = 0; round < schedule.size(); ++round) {
        // A copy, so the new values are all computed from the old ones.
        const auto [a, b, c, d, e] = working;
        working = {std::rotl(a, 5) + Mix(round, b, c, d) + e + schedule[round], a, std::rotl(b, 30), c, d};
    }
    for (std::size_t i = 0; i < hash.size(); ++i)
        hash[i] += working[i];
}
