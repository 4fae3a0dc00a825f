/*
 * Checks hashing, provider GUIDs, variables and name tables directly, and the event providers and
 * writers mainly through their trace files. Those tests write events and then read the file back
 * as text with Column, one entry for each event. Sessions are known by their name and providers by
 * a GUID made from theirs, so equal names in two writers make them share a provider or contend for
 * one session.
 */
#include "EtwLogging/EtwWriter.h"
#include "EtwLogging/LoggerNames.h"
#include "EtwLogging/LoggerStrings.h"
#include "EtwLogging/LoggerVariables.h"
#include "EtwLogging/Sha1.h"
#include "Platform/EventTracing.h"
#include "StreamCommon/TextScanning.h"
#include "tests/support/Basics.h"

#include <gmock/gmock.h>

#include <cwchar>
#include <thread>

namespace {

using namespace ZoziruZodiveZUD;
using Logger::Targets::EtwWriter;
using testing::ElementsAre;

// The value is the field's position in a line of the file, so the order here has to follow the
// order of the columns.
enum class Field : std::uint8_t { Time, Provider, Descriptor, Traits, Metadata, Payload };

/// One field of every event in a trace file.
std::vector<std::string> Column(const std::string& file, Field field = Field::Payload) {
    const std::string text = ReadText(file);
    std::vector<std::string> column;
    for (std::string_view rest = text; !rest.empty();) {
        std::string_view line = TakeLine(rest);
        // Payload is 5, so five fields are dropped and the sixth is taken. A tab inside a message
        // is spelled \x09 in the file and can't shift the columns.
        for (int skip = static_cast<int>(field); skip > 0; --skip)
            TakeUntil(line, '\t');
        column.emplace_back(TakeUntil(line, '\t'));
    }
    return column;
}

// One object hashes all the messages, so Start has to clear what the last one left. The third
// message has 56 bytes, too many for the padding and length to fit into its 64-byte block, so a
// second block is needed.
TEST(EtwSha1Test, MatchesThePublishedVectors) {
    Sha1 sha1;
    for (const auto& [message, digest] : std::vector<std::pair<std::string, const char*>>{
             {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
             {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
             {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
             {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F00"},
         }) {
        Bytes computed(Hex(digest).size());
        sha1.Start();
        sha1.Append(Bytes(message.begin(), message.end()));
        sha1.Finish(computed);
        EXPECT_EQ(computed, Hex(digest));
    }
}

TEST(EtwProviderTest, GuidComesFromTheNameInAnyCase) {
    constexpr GUID kPublished = ParseGuid("D6A32A83-A4B5-5669-8026-1705883EC518");
    EXPECT_EQ(etw::ProviderGuidFromName("abc"), kPublished);
    EXPECT_EQ(etw::ProviderGuidFromName("ABC"), kPublished);
}

// The session is started and enabled for the GUID before the provider exists, and the provider has
// to find that out when it is created.
TEST(EtwProviderTest, FollowsItsSessionEvenIfThatCameFirst) {
    // The properties and the file name form one block: the name starts at byte 120, right after
    // the head, and its ten 2-byte units bring the size to 140.
    const struct {
        EVENT_TRACE_PROPERTIES head{.Wnode = {.BufferSize = 140, .Flags = WNODE_FLAG_TRACED_GUID},
                                    .LogFileNameOffset = 120};
        char16_t path[10] = u"first.etl";
    } block;
    // The session's file name is relative, so the current folder decides where it goes.
    std::filesystem::current_path(ScratchFolder());
    const GUID id = etw::ProviderGuidFromName("early");
    TRACEHANDLE session = 0;
    TRACEHANDLE twin = 0;
    ASSERT_EQ(StartTraceW(&session, u"first", &block.head), ERROR_SUCCESS);
    EXPECT_EQ(StartTraceW(&twin, u"first", &block.head), ERROR_ALREADY_EXISTS);
    EnableTrace(true, 0, 5, id, session);

    etw::EtwProvider provider(id, "early");
    provider.WriteEvent(etw::LogMsgError, "at 5");
    // The message events carry level 5, even the one for errors, so a session that asks for 4
    // hears none of them.
    EnableTrace(true, 0, 4, id, session);
    EXPECT_FALSE(provider.IsEnabled());
    provider.WriteEvent(etw::LogMsgError, "at 4");
    EnableTrace(true, 0, 0, id, session);
    // This must leave the provider enabled as it was. The empty message after it is still
    // recorded, as a lone terminating zero.
    etw::EtwProvider::EnableCallback(nullptr, 2, 0, 0, 0, nullptr, &provider); // Capture state.
    provider.WriteEvent(etw::LogMsgError, "");
    EXPECT_EQ(ControlTraceW(0, u"first", &block.head, EVENT_TRACE_CONTROL_STOP), ERROR_SUCCESS);
    EXPECT_FALSE(provider.IsEnabled());
    EXPECT_THAT(Column("first.etl"), ElementsAre(R"(at 5\x00)", R"(\x00)"));
}

TEST(EtwWriterTest, EachLevelWritesItsOwnEvent) {
    // The metadata starts with its own size in two bytes, low byte first. For Debug that is 2 for
    // the size, 1 zero byte, 14 for LogMsgVerbose and 14 for StringMessage with their zeros, and 1
    // for the type: 32, which is a space. LogMsgInformation is four longer, which gives 36, a
    // dollar sign.
    const std::vector<std::pair<std::string, std::string>> expected{{"Debug", R"( \x00\x00LogMsgVerbose)"},
                                                                    {"Info", R"($\x00\x00LogMsgInformation)"},
                                                                    {"Warn", R"( \x00\x00LogMsgWarning)"},
                                                                    {"Error", R"(\x1E\x00\x00LogMsgError)"}};
    // The position in the list is the level number, so Debug is 0 and Error is 3.
    for (int level = 0; const auto& [name, metadata] : expected) {
        const std::string file = NewScratchFile("-é.etl");
        {
            EtwWriter writer(level++, {file, "levels", "abc"});
            // Only the first MINLEVEL in capitals gives way to the level's name; the lower-case
            // word and the second one stay.
            writer.Write(L"minlevel MINLEVEL MINLEVEL\tgrüße 😀");
            writer.Flush();
            EXPECT_EQ(writer.UpdateSession(), ERROR_SUCCESS);
        }
        EXPECT_THAT(Column(file), ElementsAre("minlevel " + name + R"( MINLEVEL\x09grüße 😀\x00)"));
        EXPECT_THAT(Column(file, Field::Metadata), ElementsAre(metadata + R"(\x00StringMessage\x00\x02)"));
        EXPECT_THAT(Column(file, Field::Traits), ElementsAre(R"(\x06\x00abc\x00)"));
        EXPECT_THAT(Column(file, Field::Provider), ElementsAre("{D6A32A83-A4B5-5669-8026-1705883EC518}"));
        EXPECT_THAT(Column(file, Field::Descriptor),
                    ElementsAre("id=100 version=0 channel=11 level=5 opcode=0 task=0 keyword=0"));
    }
}

TEST(EtwWriterTest, ThreadsWriteWhileAnotherSessionComesAndGoes) {
    const std::string file = NewScratchFile(".etl");
    {
        EtwWriter writer(1, {file, "threads", "shared"});
        // Four threads of 250 messages give the 1000 expected below. The threads are declared
        // after the writer, so they are joined before it is destroyed.
        std::vector<std::jthread> threads(4);
        for (auto& thread : threads) {
            thread = std::jthread([&writer] {
                for (int i = 0; i < 250; ++i)
                    writer.Write(L"message");
            });
        }
        // Each passing writer uses the same provider name in a session of its own. Its coming and
        // going must neither lose nor double an event in the first file.
        for (int i = 0; i < 10; ++i)
            EtwWriter(1, {NewScratchFile(".etl"), "passing", "shared"}).Flush();
    }
    EXPECT_EQ(Column(file), std::vector<std::string>(1000, R"(message\x00)"));
}

TEST(EtwWriterTest, SecondWriterTakesTheSessionNameOver) {
    std::filesystem::current_path(ScratchFolder());
    DefineVariables({{"file", "second"}});
    auto first = std::make_unique<EtwWriter>(1, Logger::Targets::EtwWriterConfig{"first.etl", "contested", "one"});
    first->Write(L"before");
    // The variable makes this second.etl. The session name is taken, so the first writer's session
    // is stopped in favour of this one.
    EtwWriter second(1, {"${var:file}.etl", "contested", "two"});
    first->Write(L"unheard");
    // Destroying the first writer must not stop the session that now bears its name, or the next
    // event would be lost.
    first.reset();
    second.Write(L"after");
    EXPECT_THAT(Column("first.etl"), ElementsAre(R"(before\x00)"));
    EXPECT_THAT(Column("second.etl"), ElementsAre(R"(after\x00)"));
}

TEST(EtwWriterTest, FileServesOneSessionAtATime) {
    const std::string file = NewScratchFile(".etl");
    const std::string link = NewScratchFile(".etl");
    std::filesystem::create_symlink(file, link);
    {
        EtwWriter owner(1, {file, "owner", "one"});
        owner.Write(L"before");
        // Capturing starts after the owner has reported its own start, so the text below holds
        // just the failures.
        testing::internal::CaptureStdout();
        // The link leads to the file that the owner has open, so the start fails with 32, and
        // without a session the enabling fails with 6.
        EtwWriter(1, {link, "intruder", "two"}).Write(L"unheard");
        // A second start under the same name gives 183 and must leave the running session alone,
        // as the event after it shows.
        owner.StartSession();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Could not start logger: intruder\nOperation Status:       32L\n"
                  "ERROR: Failed to enable Guid...\nOperation Status:       6L\n"
                  "Could not start logger: owner\nOperation Status:       183L\n");
        owner.Write(L"after");
    }
    EXPECT_FALSE(etw::EtwProvider(etw::ProviderGuidFromName("one"), "one").IsEnabled()); // The session has ended.
    EXPECT_THAT(Column(file), ElementsAre(R"(before\x00)", R"(after\x00)"));

    EtwWriter first(1, {file, "owner", "one"});
    // With the same session name the first session ends, which frees the file, and the new session
    // replaces its contents.
    EtwWriter(1, {file, "owner", "two"}).Write(L"taken over");
    EXPECT_THAT(Column(file), ElementsAre(R"(taken over\x00)"));
}

TEST(EtwWriterTest, BackslashesSeparateFolders) {
    std::filesystem::create_directory(ScratchFolder() / "Logs");
    std::string path = ScratchFolder() / "Logs" / "trace.etl";
    std::ranges::replace(path, '/', '\\');
    EtwWriter(1, {path, "folders", "p"}).Write(L"here");
    EXPECT_THAT(Column(ScratchFolder() / "Logs" / "trace.etl"), ElementsAre(R"(here\x00)"));
}

TEST(EtwWriterTest, FailuresAreClear) {
    const std::string file = NewScratchFile(".etl");
    testing::internal::CaptureStdout();
    EtwWriter(0, {"/no/such/folder/log.etl", "naïve", "p"}).Write(L"unheard");
    // The longest session name that is accepted: 1023 characters.
    EtwWriter(0, {file, std::string(1023, 's'), "p"}).Flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not start logger: naïve\nOperation Status:       3L\n"
                                                      "ERROR: Failed to enable Guid...\nOperation Status:       6L\n"
                                                      "Logger Started...\n");
    // Asking with 0 changes nothing. A positive answer would mean that the messages had made
    // stdout wide, and narrow output to it would no longer work.
    EXPECT_LE(std::fwide(stdout, 0), 0);

    EXPECT_THROW(EtwWriter(4, {file, "s", "p"}), std::out_of_range);
    // Length counts in UTF-16 units: the emoji takes two, so 1022 and 2 make 1024, one too many.
    EXPECT_THROW(EtwWriter(0, {file, std::string(1022, 's') + "😀", "p"}), std::length_error);
    EXPECT_THROW(EtwWriter(0, {std::string(1020, 'f'), "s", "p"}), std::length_error);
    EXPECT_THROW(EtwWriter(0, {file + '\0', "s", "p"}), std::invalid_argument);
    // The traits hold a 2-byte size, the name and a zero, so this name needs 65536 bytes, one more
    // than that size can express.
    EXPECT_THROW(EtwWriter(0, {file, "s", std::string(65533, 'p')}), std::length_error);
}

TEST(EtwVariablesTest, EachIsExpandedOnceInAscendingOrder) {
    const std::string user = WideToUtf8(GetConsoleUserName());
    EXPECT_EQ(user + "\n", RunCommand("logname 2>/dev/null || id -un"));
    EXPECT_EQ(GetSessionUserName(4711), L"");

    // Here a becomes ${var:b}, then b becomes [${var:a}], and that a stays because its turn is
    // over. Only the first ${var:z} is replaced, and defining username does not displace the real
    // user name.
    DefineVariables(
        {{"a", "${var:b}"}, {"b", "[${var:a}]"}, {"z", "${var:username}${var:username}"}, {"username", "x"}});
    std::string text = "${var:a} ${var:z} ${var:z} ${var:username}";
    ExpandVariables(text);
    EXPECT_EQ(text, "[${var:a}] " + user + "${var:username} ${var:z} " + user);
}

TEST(EtwNamesTest, TablesAndStringFunctions) {
    EXPECT_EQ(std::tuple(NameToLevel(L"Warn"), LevelToName(3), AppKindByName.at(L"Service"), NameByAppKind.at(2)),
              std::tuple(2, L"Error", 1, L"Backgroundtask"));
    EXPECT_THROW(NameToLevel(L"warn"), std::out_of_range);
    // A byte above 7F is widened with its sign, so E9 becomes FFE9.
    EXPECT_EQ(WidenAscii("A\xE9"), L"A\uFFE9");
    EXPECT_EQ(ToUpperWide(Utf8ToWide("a€")), L"A€");
    EXPECT_EQ(FindFirst("abab", "ba"), 1U);
}

} // namespace
