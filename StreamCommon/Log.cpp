/*
 * Formats printf-style messages and hands them to the log function for their level, together with
 * the place where the Log object was made. All public methods end in Write, which works out the
 * function name to show.
 */
#include "StreamCommon/Log.h"

#include "StreamCommon/Logging.h"

#include <plog/Util.h>

void Log::Debug(const char* format, ...) const {
    std::va_list arguments;
    va_start(arguments, format);
    Write(LogDebug, StringFormatList(format, arguments));
    va_end(arguments);
}

void Log::Info(const char* format, ...) const {
    std::va_list arguments;
    va_start(arguments, format);
    Write(LogInfo, StringFormatList(format, arguments));
    va_end(arguments);
}

void Log::Warning(const char* format, ...) const {
    std::va_list arguments;
    va_start(arguments, format);
    Write(LogWarning, StringFormatList(format, arguments));
    va_end(arguments);
}

void Log::Error(const char* format, ...) const {
    std::va_list arguments;
    va_start(arguments, format);
    Write(LogError, StringFormatList(format, arguments));
    va_end(arguments);
}

bool Log::Failed(HRESULT result, const char* format, ...) const {
    if (result == S_OK)
        return false;
    std::va_list arguments;
    va_start(arguments, format);
    // The caller's message is formatted first and then inserted as text, so a percent sign in it
    // is not read as a format again.
    Write(LogError, StringFormat("(hr = 0x%X); %s", result, StringFormatList(format, arguments).c_str()));
    va_end(arguments);
    return true;
}

void Log::Write(Sink* sink, const std::string& message) const {
    std::string function = plog::util::processFuncName(where.function_name());
    function.erase(0, function.find_first_not_of("*&")); // Clang joins these to the name, not to the result type.
    // Replaces all before the last "::", so VideoRtpParser::HandlePacketLost logged for
    // Vp8RtpParser becomes Vp8RtpParser::HandlePacketLost. For a free function, whose name has no
    // "::", the class name replaces the whole name.
    if (!className.empty())
        function.replace(0, function.rfind("::"), className);
    sink(message, function, where.file_name(), static_cast<int>(where.line()));
}
