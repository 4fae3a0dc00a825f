/*
 * Cuts text into lines, fields and tokens without copying. Each taker gives a view into the
 * caller's characters and moves the start of `text` past it, so calls in a row walk through the
 * input. The views last only as long as those characters.
 */
#include "StreamCommon/TextScanning.h"

#include <algorithm>
#include <charconv>

namespace {

char ToLower(char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

} // namespace

std::string_view TakeUntil(std::string_view& text, char separator) {
    const std::string_view taken = text.substr(0, text.find(separator));
    // Without a separator, `taken.size() + 1` is one more than there is, hence the limit.
    text.remove_prefix(std::min(taken.size() + 1, text.size()));
    return taken;
}

std::string_view TakeLine(std::string_view& text) {
    std::string_view line = TakeUntil(text, '\n');
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

std::string_view TakeToken(std::string_view& text, std::string_view separators) {
    text.remove_prefix(std::min(text.find_first_not_of(separators), text.size()));
    const std::string_view token = text.substr(0, text.find_first_of(separators));
    text.remove_prefix(token.size());
    return token;
}

bool EqualsIgnoringCase(std::string_view left, std::string_view right) {
    return std::ranges::equal(left, right, {}, ToLower, ToLower);
}

std::int64_t ReadNumber(std::string_view text, int base) {
    text = TakeToken(text);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    // `from_chars` leaves this 0 when it fails, as for "4294967296". Being unsigned, it also
    // refuses a second sign, so "--5" gives 0.
    std::uint32_t magnitude = 0;
    std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    return negative ? -std::int64_t{magnitude} : magnitude;
}
