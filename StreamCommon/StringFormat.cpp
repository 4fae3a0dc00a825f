#include "StreamCommon/StringFormat.h"

#include <cstdio>

std::string StringFormat(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = StringFormatList(format, arguments);
    va_end(arguments);
    return text;
}

std::string StringFormatList(const char* format, std::va_list arguments) {
    std::va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return {};

    std::string text(length, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}
