#pragma once

#include <string>
#include <string_view>

// Narrow text is UTF-8 and the platform's wide text is UTF-16; `wchar_t` holds a whole code point.
// What is not well formed becomes U+FFFD.

std::string ToUtf8(std::u16string_view text);
std::string ToUtf8(std::wstring_view text);
std::u16string ToUtf16(std::string_view text);
std::wstring ToWide(std::string_view text);
