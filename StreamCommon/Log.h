#pragma once

#include "Platform/Result.h"
#include "StreamCommon/StringFormat.h"

#include <source_location>
#include <string_view>

/// Writes to the log file in the name of the function that made it: `Log().Error("Port %d is taken", port)`.
///
/// Code that serves several classes says which one it speaks for, `Log(name)`, and a function that speaks for its
/// caller takes a `const Log&`.
class Log {
public:
    explicit Log(std::source_location where = std::source_location::current()) : where(where) {}
    explicit Log(std::string_view className, std::source_location where = std::source_location::current())
        : className(className), where(where) {}

    [[gnu::format(printf, 2, 3)]] void Debug(const char* format, ...) const;
    [[gnu::format(printf, 2, 3)]] void Info(const char* format, ...) const;
    [[gnu::format(printf, 2, 3)]] void Warning(const char* format, ...) const;
    [[gnu::format(printf, 2, 3)]] void Error(const char* format, ...) const;

    /// Whether `result` is anything but `S_OK`. If so, it is logged as an error in front of the message.
    [[gnu::format(printf, 3, 4)]] bool Failed(HRESULT result, const char* format, ...) const;

private:
    using Sink = void(const std::string&, const std::string&, const std::string&, int);
    void Write(Sink* sink, const std::string& message) const;

    std::string_view className;
    std::source_location where;
};

/// Makes a checked platform call one line: `if (Failed(type->SetGUID(...), "Failed to set ...")) return nullptr;`
inline bool Failed(HRESULT result, const char* message, const Log& log = Log()) {
    return log.Failed(result, "%s", message);
}
