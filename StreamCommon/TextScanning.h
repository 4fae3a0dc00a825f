#pragma once

#include <cstdint>
#include <string_view>

// For the line-based protocols. Nothing here depends on the locale.

inline constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

/// Takes the text up to the first `separator`, and the separator, off `text`. Without one it takes everything.
std::string_view TakeUntil(std::string_view& text, char separator);
/// Takes one line off `text`, and gives it without its LF or CR LF.
std::string_view TakeLine(std::string_view& text);
/// Takes the next run of characters that are no `separators` off `text`; empty at the end.
std::string_view TakeToken(std::string_view& text, std::string_view separators = kWhiteSpace);

bool EqualsIgnoringCase(std::string_view left, std::string_view right);

/// The number that `text` begins with, after an optional sign; 0 when there is none or it needs more than 32 bits.
std::int64_t ReadNumber(std::string_view text, int base = 10);

/// The same, cut to the width of `field`.
template <class Integer>
void ReadNumberInto(Integer& field, std::string_view text, int base = 10) {
    field = static_cast<Integer>(ReadNumber(text, base));
}
