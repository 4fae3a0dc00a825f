#include "StreamCommon/Logging.h"

#include <plog/Appenders/RollingFileAppender.h>
#include <plog/Formatters/TxtFormatter.h>
#include <plog/Logger.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view LogFolderSuffix =
    R"(\Local\Packages\VORLUNDDEVICESCoLtd.VorlundQuillanceService_p7k2rmd5x0cfe\LocalState\Vorlund\QVRCore\Logs\)";
constexpr std::string_view LogFileName = "QvrSdkCppLog.txt";
constexpr std::size_t kRoamingFolderLength = 8; // APPDATA ends in "\Roaming", and the log lies beside that.
constexpr std::size_t kMaxFileSize = 100'000'000;
constexpr int kMaxFiles = 5;

/// plog's own converter writes CR LF on Windows only.
struct CrLfConverter : plog::UTF8Converter {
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
    using Appender = plog::RollingFileAppender<plog::TxtFormatter, CrLfConverter>;
    auto* logger = new plog::Logger<0>(plog::debug);
    logger->addAppender(new Appender(GetLogFilePath().c_str(), kMaxFileSize, kMaxFiles));
    return logger;
}

void Write(plog::Severity severity, const std::string& message, const std::string& function, const std::string& file,
           int line) {
    static plog::Logger<0>* const logger = InitLogging();
    plog::Record record(severity, function.c_str(), line, file.c_str(), nullptr, 0);
    *logger += record << message.c_str();
}

} // namespace

std::string GetLogFilePath() {
    const char* appData = std::getenv("APPDATA");
    std::string path = appData ? appData : "";
    path.resize(path.size() - std::min(path.size(), kRoamingFolderLength));
    path.append(LogFolderSuffix).append(LogFileName);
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
