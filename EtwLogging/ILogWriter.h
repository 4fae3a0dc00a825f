#pragma once

#include <string>

namespace ZoziruZodiveZUD::Logger {

/// A target of the logging library.
class [[gnu::visibility("default")]] ILogWriter {
public:
    virtual ~ILogWriter() = default;

    virtual void Write(std::wstring message) = 0;
    virtual void Flush() {}
};

} // namespace ZoziruZodiveZUD::Logger
