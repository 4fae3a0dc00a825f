/*
 * Checks the text, the location and the robustness of the log. LogWatch collects what is written
 * during a test, and most checks match that text against a pattern. Some tests change the
 * process's locale or the APPDATA variable, so they must put these back or run in a child process.
 */
#include "StreamCommon/Log.h"

#include "StreamCommon/Logging.h"
#include "tests/support/Basics.h"
#include "tests/support/LogWatch.h"

#include <gmock/gmock.h>

#include <clocale>
#include <thread>

// Kept outside the unnamed namespace so that the name in the log is plain Speaker::Speak. The
// pointer return type must not show up there either.
struct Speaker {
    static const char* Speak() {
        Log().Info("%d lines\nhere", 2);
        Log("Twin").Warning("as a twin");
        Failed(E_FAIL, "100% wrong");
        // S_OK is no failure, so this call leaves no line, and the pattern in the test ends with
        // the line before.
        Failed(S_OK, "not at all");
        return "";
    }
};

namespace {

using testing::MatchesRegex;

TEST(LogTest, LinesCarrySeverityThreadAndFunctionAndEndInCrLf) {
    Log().Debug("first");
    const LogWatch log;
    Speaker::Speak();
    const std::string time = R"([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} )";
    EXPECT_THAT(log.Text(),
                MatchesRegex(time + "INFO  \\[[0-9]+] \\[Speaker::Speak@[0-9]+] 2 lines\r\nhere\r\n" + //
                             time + "WARN  \\[[0-9]+] \\[Twin::Speak@[0-9]+] as a twin\r\n" +          //
                             time +
                             "ERROR \\[[0-9]+] \\[Speaker::Speak@[0-9]+] \\(hr = 0x80004005\\); 100% wrong\r\n"));
    // The literal is split because a hex escape takes in all hex digits that follow: \xBF20 would
    // be read as one character.
    EXPECT_THAT(ReadText(GetLogFilePath()), testing::StartsWith("\xEF\xBB\xBF"
                                                                "20"));
}

TEST(LogTest, HostsLocaleHasNoEffect) {
    struct Grouping : std::numpunct<char> {
        std::string do_grouping() const override { return "\3"; }
    };
    // The C library's is built here, as the machine need not have one with a decimal comma.
    RunCommand("localedef -i de_DE -f ISO-8859-1 " + (ScratchFolder() / "de_DE").string());
    setenv("LOCPATH", ScratchFolder().c_str(), 1);
    std::setlocale(LC_NUMERIC, "de_DE");
    // The locale owns the facet and deletes it. With groups of three, an unprotected stream would
    // write 6789 as 6,789.
    std::locale::global(std::locale(std::locale::classic(), new Grouping));

    const LogWatch log;
    LogInfo(StringFormat("%.1f", 1234.5), "Function", "File", 6789);
    EXPECT_STREQ(std::localeconv()->decimal_point, ","); // The host keeps its own.
    // The classic locale has a name, so this also sets the C library back from the decimal comma.
    std::locale::global(std::locale::classic());
    EXPECT_THAT(log.Text(), MatchesRegex("[^0-9]*[0-9]{4}-.* \\[[0-9]+] \\[Function@6789] 1234\\.5\r\n"));
}

TEST(LogTest, ConcurrentFirstCallsWriteEachRecordOnce) {
    const LogWatch log;
    {
        std::vector<std::jthread> threads(8);
        for (auto& thread : threads)
            thread = std::jthread([] { Log().Debug("a racing record"); });
    }
    EXPECT_EQ(log.Count("a racing record\r\n"), 8);
}

// Eight characters are the length of "/Roaming". A value of eight or fewer, or none at all, leaves
// an empty head.
TEST(LogTest, PathDropsTheLastEightCharactersOfAppData) {
    const std::string tail = "/Local/Packages/VORLUNDDEVICESCoLtd.VorlundQuillanceService_p7k2rmd5x0cfe/LocalState/"
                             "Vorlund/QVRCore/Logs/QvrSdkCppLog.txt";
    for (const auto& [appData, head] :
         {std::pair("/data/Roaming", "/data"), {R"(\a\b\Roaming)", "/a/b"}, {"12345678", ""}, {"short", ""}}) {
        setenv("APPDATA", appData, 1);
        EXPECT_EQ(GetLogFilePath(), head + tail);
    }
    unsetenv("APPDATA");
    EXPECT_EQ(GetLogFilePath(), tail);
    RedirectLog();
}

TEST(LogTest, WithoutItsFolderNothingIsWrittenAndNothingFails) {
    const auto logElsewhere = [] {
        const auto folder = NewScratchFile("");
        std::filesystem::create_directory(folder);
        setenv("APPDATA", (folder / "Roaming").c_str(), 1);
        Log().Error("to nowhere");
        std::exit(std::filesystem::is_empty(folder) ? 0 : 1);
    };
    // This style starts the test program anew for the child, so it does not inherit running
    // threads, and its APPDATA ends with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(logElsewhere(), testing::ExitedWithCode(0), "^$");
}

} // namespace
