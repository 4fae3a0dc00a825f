#pragma once

#include <string>

namespace ZoziruZodiveZUD {

/// Leaves `text` alone when it does not hold `search`.
void ReplaceFirst(std::string& text, const std::string& search, const std::string& replacement);
void ReplaceFirst(std::wstring& text, const std::wstring& search, const std::wstring& replacement);
std::size_t FindFirst(const std::string& text, const std::string& part);

std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
/// One 16-bit unit for each byte, by sign extension.
std::wstring WidenAscii(const char* text);
/// By the process's global locale.
std::wstring ToUpperWide(const std::wstring& text);

} // namespace ZoziruZodiveZUD
