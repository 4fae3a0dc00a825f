/*
 * Converts between bytes and Base64 text by way of one alphabet, in which a character's position
 * is its 6-bit value.
 */
#include "StreamClient/Sdp/Base64.h"

#include <algorithm>

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kBitsPerCharacter = 6;

} // namespace

std::vector<std::uint8_t> Base64Decode(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::size_t bits = 0;
    std::size_t bitCount = 0;
    for (const char character : text.substr(0, text.find_first_not_of(kAlphabet))) {
        // Old bits are never cleared, as the cast to a byte cuts them off. "TQ" gives 12 bits: the
        // byte 0x4D, and four that are dropped.
        bits = bits << kBitsPerCharacter | kAlphabet.find(character);
        bitCount += kBitsPerCharacter;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> bitCount));
        }
    }
    return bytes;
}

std::string Base64Encode(ByteSpan bytes) {
    std::string text;
    BitReader reader(bytes);
    // A short last group is filled with zeros on the right: 0x4D becomes "TQ==".
    while (const std::size_t count = std::min(reader.BitsLeft(), kBitsPerCharacter))
        text += kAlphabet[reader.ReadBits(count) << (kBitsPerCharacter - count)];
    text.append((4 - text.size() % 4) % 4, '=');
    return text;
}
