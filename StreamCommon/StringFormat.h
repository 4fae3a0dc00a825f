#pragma once

#include <cstdarg>
#include <string>

/// `printf` in the "C" locale into a string, which is empty if formatting fails.
[[gnu::format(printf, 1, 2)]] std::string StringFormat(const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string StringFormatList(const char* format, std::va_list arguments);
