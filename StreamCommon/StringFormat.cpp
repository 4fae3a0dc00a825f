/*
 * Formats in two passes of `vsnprintf`, the first to learn the length and the second to write,
 * with the calling thread held in the "C" locale through both. The variadic form only wraps the
 * list form.
 */
#include "StreamCommon/StringFormat.h"

#include <clocale>
#include <cstdio>

namespace {

/// While it lives, the calling thread formats as the "C" locale does, whichever the host has chosen.
class ClassicLocaleScope {
public:
    ClassicLocaleScope() = default;
    ClassicLocaleScope(const ClassicLocaleScope&) = delete;
    ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;
    ~ClassicLocaleScope() { uselocale(previous); }

private:
    static locale_t Classic() {
        // Made on first use and never freed, so every later scope shares it.
        static auto* const classic = newlocale(LC_ALL_MASK, "C", nullptr);
        return classic;
    }

    locale_t previous = uselocale(Classic());
};

} // namespace

std::string StringFormat(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = StringFormatList(format, arguments);
    va_end(arguments);
    return text;
}

std::string StringFormatList(const char* format, std::va_list arguments) {
    const ClassicLocaleScope classic;
    std::va_list copy;
    // A pass uses up its `va_list`, so the first reads a copy and leaves `arguments` whole for the
    // second.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return {};

    std::string text(length, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}
