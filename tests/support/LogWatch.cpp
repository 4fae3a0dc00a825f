/*
 * A watch keeps the length the log had when it was made, and each query reads the file anew and
 * cuts off that much from the front.
 */
#include "tests/support/LogWatch.h"

#include "StreamCommon/Logging.h"
#include "StreamCommon/TextScanning.h"
#include "tests/support/Basics.h"

void RedirectLog() {
    setenv("APPDATA", (ScratchFolder() / "Roaming").c_str(), 1);
    std::filesystem::create_directories(std::filesystem::path(GetLogFilePath()).parent_path());
}

LogWatch::LogWatch() : start(ReadText(GetLogFilePath()).size()) {}

std::string LogWatch::Text() const {
    return ReadText(GetLogFilePath()).substr(start);
}

int LogWatch::Count(std::string_view text) const {
    const std::string log = Text();
    int count = 0;
    // Goes on one character behind each match, so overlapping ones count too: "aa" is found twice
    // in "aaa".
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

bool LogWatch::Has(std::string_view function, std::string_view text) const {
    const std::string log = Text();
    // The bracket before the name and the "@" behind it keep out functions whose names only
    // contain this one.
    const std::string field = std::string("] [").append(function).append("@");
    for (std::string_view rest = log; !rest.empty();) {
        const std::string_view line = TakeLine(rest);
        if (line.find(field) != std::string_view::npos && line.find(text) != std::string_view::npos)
            return true;
    }
    return false;
}
