/*
 * Writes log messages to a rolling text file through plog. The four public functions differ only
 * in severity and meet in Write, which creates the logger on the first message and uses it for all
 * later ones. Each record then passes through TextFormatter, which makes the line, and
 * CrLfConverter, which sets the line ends, on its way to the file.
 */
#include "StreamCommon/Logging.h"

#include "StreamCommon/StringFormat.h"

#include <plog/Appenders/RollingFileAppender.h>
#include <plog/Logger.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace {

constexpr std::string_view LogFolderSuffix =
    R"(\Local\Packages\VORLUNDDEVICESCoLtd.VorlundQuillanceService_p7k2rmd5x0cfe\LocalState\Vorlund\QVRCore\Logs\)";
constexpr std::string_view LogFileName = "QvrSdkCppLog.txt";
constexpr std::size_t kRoamingFolderLength = 8; // APPDATA ends in "\Roaming", and the log lies beside that.
// The limit holds for each file, so five files come to about 500 MB.
constexpr std::size_t kMaxFileSize = 100'000'000;
constexpr int kMaxFiles = 5;

/// plog's text format. Its own formatter writes the numbers as the host's global locale has them.
struct TextFormatter {
    static std::string header() { return {}; }

    // The month counts from 0 in std::tm, so 2 is written as 03, and the year counts from 1900.
    // The severity is padded to five characters, which lines up INFO and WARN with DEBUG and
    // ERROR.
    static std::string format(const plog::Record& record) {
        std::tm time{};
        plog::util::localtime_s(&time, &record.getTime().time);
        return StringFormat("%d-%02d-%02d %02d:%02d:%02d.%03d %-5s [%u] [%s@%zu] %s\n", time.tm_year + 1900,
                            time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec,
                            record.getTime().millitm, plog::severityToString(record.getSeverity()), record.getTid(),
                            record.getFunc(), record.getLine(), record.getMessage());
    }
};

/// plog's own converter writes CR LF on Windows only.
struct CrLfConverter : plog::UTF8Converter {
    // Line feeds within a message are converted as well as the one that ends it, so a message of
    // two lines gains two carriage returns.
    static std::string convert(const std::string& line) {
        std::string converted;
        for (const char character : line) {
            if (character == '\n')
                converted += '\r';
            converted += character;
        }
        return converted;
    }
};

/// Unlike the logger of `plog::init`, this one outlives the exit of a process whose streams still play.
plog::Logger<0>* InitLogging() {
    using Appender = plog::RollingFileAppender<TextFormatter, CrLfConverter>;
    auto* logger = new plog::Logger<0>(plog::debug);
    logger->addAppender(new Appender(GetLogFilePath().c_str(), kMaxFileSize, kMaxFiles));
    return logger;
}

void Write(plog::Severity severity, const std::string& message, const std::string& function, const std::string& file,
           int line) {
    // A function's static is initialised once, even if several threads log their first message
    // together. The log path is thus worked out at the first message and stays the same until the
    // process ends.
    static plog::Logger<0>* const logger = InitLogging();
    plog::Record record(severity, function.c_str(), line, file.c_str(), nullptr, 0);
    *logger += record << message.c_str();
}

} // namespace

// Turns a value ending in AppData\Roaming into AppData followed by the suffix and the file name.
// Without APPDATA the path starts at the suffix.
std::string GetLogFilePath() {
    const char* appData = std::getenv("APPDATA");
    std::string path = appData ? appData : "";
    // The minimum keeps the subtraction from wrapping below zero when the value is shorter than
    // eight characters; the path is then simply emptied.
    path.resize(path.size() - std::min(path.size(), kRoamingFolderLength));
    path.append(LogFolderSuffix).append(LogFileName);
    // Windows takes forward slashes too, so one form of the path serves there and on systems that
    // know no other separator.
    std::ranges::replace(path, '\\', '/');
    return path;
}

void LogDebug(const std::string& message, const std::string& function, const std::string& file, int line) {
    Write(plog::debug, message, function, file, line);
}

void LogInfo(const std::string& message, const std::string& function, const std::string& file, int line) {
    Write(plog::info, message, function, file, line);
}

void LogWarning(const std::string& message, const std::string& function, const std::string& file, int line) {
    Write(plog::warning, message, function, file, line);
}

void LogError(const std::string& message, const std::string& function, const std::string& file, int line) {
    Write(plog::error, message, function, file, line);
}
