/*
 * Gives the logging library its string helpers, a thin layer over the standard library and the
 * platform's text conversions.
 */
#include "EtwLogging/LoggerStrings.h"

#include "Platform/Text.h"

#include <cstdint>
#include <locale>

namespace ZoziruZodiveZUD {

namespace {

// Only the first match is replaced, and the inserted text is not searched again. An empty search
// matches at position 0, so the replacement lands in front.
template <class String>
void Replace(String& text, const String& search, const String& replacement) {
    if (const std::size_t position = text.find(search); position != String::npos)
        text.replace(position, search.size(), replacement);
}

} // namespace

void ReplaceFirst(std::string& text, const std::string& search, const std::string& replacement) {
    Replace(text, search, replacement);
}

void ReplaceFirst(std::wstring& text, const std::wstring& search, const std::wstring& replacement) {
    Replace(text, search, replacement);
}

std::size_t FindFirst(const std::string& text, const std::string& part) {
    return text.find(part);
}

std::string WideToUtf8(const std::wstring& text) {
    return ToUtf8(text);
}

std::wstring Utf8ToWide(const std::string& text) {
    return ToWide(text);
}

std::wstring WidenAscii(const char* text) {
    std::wstring wide;
    // 0x41 becomes 0x0041, but 0xE9 is -23 as a signed byte and becomes 0xFFE9.
    for (const char byte : std::string_view(text))
        wide += static_cast<wchar_t>(static_cast<std::int8_t>(byte) & 0xFFFF);
    return wide;
}

std::wstring ToUpperWide(const std::wstring& text) {
    std::wstring upper = text;
    // Converts character by character in place, so the length stays the same.
    std::use_facet<std::ctype<wchar_t>>(std::locale()).toupper(upper.data(), upper.data() + upper.size());
    return upper;
}

} // namespace ZoziruZodiveZUD
