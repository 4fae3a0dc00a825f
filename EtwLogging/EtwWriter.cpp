/*
 * Records log messages in a trace file by running an ETW session and enabling its own provider in
 * it. The constructor prepares one properties block, stops any session that holds the name, starts
 * a new one and enables the provider. That order matters: the start needs the block and a free
 * name, and the enabling needs the handle. After that, a write fills in the level's name, converts
 * the text to UTF-8 and hands it to the provider. The session handle stays 0 unless the start
 * succeeded, and the destructor relies on that.
 */
#include "EtwLogging/EtwWriter.h"

#include "EtwLogging/LoggerNames.h"
#include "EtwLogging/LoggerStrings.h"
#include "EtwLogging/LoggerVariables.h"
#include "Platform/EventTracing.h"
#include "Platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace ZoziruZodiveZUD::Logger::Targets {

namespace {

using NameArea = std::array<char16_t, 1024>;

// At most 1023 units fit, so that the zeroed area keeps at least one 0 as the terminator. A NUL
// inside would cut the name short for the platform.
void Fill(NameArea& area, const std::string& text, const std::string& what) {
    const std::u16string units = ToUtf16(text);
    if (units.size() >= area.size())
        throw std::length_error(what + " is too long.");
    if (units.find(u'\0') != std::u16string::npos)
        throw std::invalid_argument(what + " holds a NUL.");
    std::ranges::copy(units, area.begin());
}

std::string FullPath(std::string path) {
    std::ranges::replace(path, '\\', '/');
    std::error_code failure; // Leaves the path empty, which the session then refuses.
    return std::filesystem::absolute(path, failure).lexically_normal();
}

etw::EventMetadata EventOf(const std::wstring& levelName) {
    if (levelName == L"Debug")
        return etw::LogMsgVerbose;
    if (levelName == L"Info")
        return etw::LogMsgInformation;
    return levelName == L"Warn" ? etw::LogMsgWarning : etw::LogMsgError;
}

} // namespace

// The platform finds both names by their offsets from the head, so all three must lie in one
// block: 120 + 2048 + 2048 = 4216 bytes.
struct [[gnu::visibility("hidden")]] EtwWriter::SessionProperties {
    EVENT_TRACE_PROPERTIES head;
    NameArea loggerName;
    NameArea logFileName;
};

// LevelToName may throw after the base has registered the provider; the base's destructor then
// unregisters it. `levelName` must stay declared before `event`, which is chosen from it.
EtwWriter::EtwWriter(int level, const EtwWriterConfig& config)
    : EtwProvider(etw::ProviderGuidFromName(config.providerName), config.providerName), levelName(LevelToName(level)),
      event(EventOf(levelName)), sessionName(config.sessionName), logFile(config.logFile) {
    ExpandVariables(logFile);
    BuildSessionProperties();
    StopSession();
    StartSession();
    EnableProvider();
}

EtwWriter::~EtwWriter() {
    // By handle: the name may belong to a successor by now, whose log must go on.
    if (sessionHandle != 0)
        ControlTraceW(sessionHandle, {}, &properties->head, EVENT_TRACE_CONTROL_STOP);
}

void EtwWriter::Write(std::wstring message) {
    ReplaceFirst(message, L"MINLEVEL", levelName);
    WriteEvent(event, WideToUtf8(message));
}

void EtwWriter::BuildSessionProperties() {
    static_assert(sizeof(SessionProperties) == 4216);
    auto block = std::make_unique<SessionProperties>();
    block->head.Wnode.BufferSize = sizeof(SessionProperties);
    block->head.Wnode.Flags = WNODE_FLAG_TRACED_GUID;
    block->head.LoggerNameOffset = offsetof(SessionProperties, loggerName);
    block->head.LogFileNameOffset = offsetof(SessionProperties, logFileName);
    Fill(block->loggerName, sessionName, "The session name");
    Fill(block->logFileName, FullPath(logFile), "The log file's path");
    properties = std::move(block);
}

void EtwWriter::StopSession() {
    sessionHandle = 0;
    // Goes by name with handle 0, since the session may belong to another writer. The status is
    // ignored, because finding no such session is no failure.
    ControlTraceW(0, properties->loggerName.data(), &properties->head, EVENT_TRACE_CONTROL_STOP);
}

// The messages are printed narrow: one wide call would spoil the host's stdout for all its narrow ones.
void EtwWriter::StartSession() {
    // A local handle, so that a failed start leaves the member 0 and the destructor stops nothing.
    TRACEHANDLE started = 0;
    const std::uint32_t status = StartTraceW(&started, properties->loggerName.data(), &properties->head);
    if (status != ERROR_SUCCESS) {
        std::printf("Could not start logger: %s\nOperation Status:       %uL\n", sessionName.c_str(), status);
        return;
    }
    sessionHandle = started;
    std::printf("Logger Started...\n");
}

void EtwWriter::EnableProvider() {
    const std::uint32_t status = EnableTrace(true, 0, 0, ProviderId(), sessionHandle);
    if (status != ERROR_SUCCESS)
        std::printf("ERROR: Failed to enable Guid...\nOperation Status:       %uL\n", status);
}

std::uint32_t EtwWriter::UpdateSession() {
    return ControlTraceW(sessionHandle, properties->loggerName.data(), &properties->head, EVENT_TRACE_CONTROL_UPDATE);
}

} // namespace ZoziruZodiveZUD::Logger::Targets
