/*
 * Converts between UTF-8, UTF-16 and wide text, one code point at a time. Decoding rests on
 * `TakeCodePoint`, which consumes at least one byte a call, so its callers' loops end on any
 * input. Encoding rests on `EncodeUtf8`, which joins surrogate pairs and leaves the bytes to
 * `AppendUtf8`.
 */
#include "Platform/Text.h"

#include <array>
#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kHighSurrogates = 0xD800;
constexpr char32_t kLowSurrogates = 0xDC00;
constexpr char32_t kSupplementaryPlanes = 0x10000;

// Leaves out the surrogates, D800 to DFFF, and all above 10FFFF.
bool IsScalarValue(char32_t point) {
    return point < kHighSurrogates || (point > 0xDFFF && point <= 0x10FFFF);
}

/// Takes one code point off the front of non-empty UTF-8 (RFC 3629, section 3).
char32_t TakeCodePoint(std::string_view& text) {
    const auto lead = static_cast<std::uint8_t>(text.front());
    text.remove_prefix(1);
    if (lead < 0x80)
        return lead;
    // A stray trailing byte or an impossible lead costs only itself; the next call resumes right
    // behind it.
    if (lead < 0xC0 || lead >= 0xF8)
        return kReplacement;

    // One trailing byte by default, two from E0, three from F0. The mask below keeps the payload
    // of the lead: for E2 it is 0x3F >> 2 = 0x0F, which leaves 2.
    const std::size_t trailing = 1 + (lead >= 0xE0) + (lead >= 0xF0);
    char32_t point = lead & (0x3FU >> trailing);
    for (std::size_t i = 0; i < trailing; ++i) {
        // The byte that breaks the sequence stays in the text, so a good character behind a
        // truncated one is not lost.
        if (text.empty() || (text.front() & 0xC0) != 0x80)
            return kReplacement;
        point = point << 6 | (text.front() & 0x3F);
        text.remove_prefix(1);
    }
    // Refuses overlong forms: C0 80 yields 0, which is below the 0x80 that two bytes must reach.
    constexpr std::array<char32_t, 4> kShortestForm{0, 0x80, 0x800, kSupplementaryPlanes};
    return point >= kShortestForm[trailing] && IsScalarValue(point) ? point : kReplacement;
}

void AppendUtf8(std::string& text, char32_t point) {
    constexpr std::array<char32_t, 4> kLeadBits{0, 0xC0, 0xE0, 0xF0};
    // U+20AC has two trailing bytes and becomes E0 | 02, 80 | 02, 80 | 2C, that is E2 82 AC.
    int trailing = (point >= 0x80) + (point >= 0x800) + (point >= kSupplementaryPlanes);
    text += static_cast<char>(kLeadBits[trailing] | point >> (6 * trailing));
    while (trailing-- > 0)
        text += static_cast<char>(0x80 | (point >> (6 * trailing) & 0x3F));
}

template <class Unit>
std::string EncodeUtf8(std::basic_string_view<Unit> units) {
    const auto isIn = [](char32_t surrogates, Unit unit) {
        return (static_cast<char32_t>(unit) & ~0x3FFU) == surrogates;
    };
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        auto point = static_cast<char32_t>(units[i]);
        // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600. A surrogate without its partner stays
        // as it is and is replaced below.
        if (isIn(kHighSurrogates, units[i]) && i + 1 < units.size() && isIn(kLowSurrogates, units[i + 1]))
            point = kSupplementaryPlanes + ((point & 0x3FF) << 10 | (units[++i] & 0x3FF));
        AppendUtf8(text, IsScalarValue(point) ? point : kReplacement);
    }
    return text;
}

} // namespace

std::string ToUtf8(std::u16string_view text) {
    return EncodeUtf8(text);
}

std::string ToUtf8(std::wstring_view text) {
    return EncodeUtf8(text);
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string units;
    while (!text.empty()) {
        const char32_t point = TakeCodePoint(text);
        if (point < kSupplementaryPlanes) {
            units += static_cast<char16_t>(point);
        } else {
            // The reverse for 1F600: F600 >> 10 = 3D gives D83D. The low half needs no
            // subtraction, as 10000 has no bits among the lowest ten.
            units += static_cast<char16_t>(kHighSurrogates | (point - kSupplementaryPlanes) >> 10);
            units += static_cast<char16_t>(kLowSurrogates | (point & 0x3FF));
        }
    }
    return units;
}

std::wstring ToWide(std::string_view text) {
    std::wstring wide;
    while (!text.empty())
        wide += static_cast<wchar_t>(TakeCodePoint(text));
    return wide;
}
