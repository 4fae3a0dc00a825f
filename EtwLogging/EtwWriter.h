#pragma once

#include "EtwLogging/EtwProvider.h"
#include "EtwLogging/ILogWriter.h"

#include <memory>

namespace ZoziruZodiveZUD::Logger::Targets {

/// All in UTF-8.
struct EtwWriterConfig {
    std::string logFile; ///< Variables in it are expanded. Slashes and backslashes both separate folders.
    std::string sessionName;
    std::string providerName;
};

/// Writes each message as an event, and runs a trace session that records its provider's events in a log file.
/// A new writer takes its session name over from whichever writer has it, but not a file that another session uses.
class [[gnu::visibility("default")]] EtwWriter : public ILogWriter, private etw::EtwProvider {
public:
    /// `level` is 0 Debug, 1 Info, 2 Warn or 3 Error, and decides which event every message becomes. Throws a
    /// `std::logic_error` for another level, and for a session name or full path with a NUL in it or of more than 1023
    /// UTF-16 units. A session that cannot be started is reported on stdout.
    EtwWriter(int level, const EtwWriterConfig& config);
    ~EtwWriter() override;

    /// The first "MINLEVEL" in the message becomes the name of the level. Any number of threads may write at once.
    void Write(std::wstring message) override;

    // The constructor's steps, in order.
    void BuildSessionProperties();
    void StopSession();
    void StartSession();
    void EnableProvider();

    /// Gives the platform's status.
    std::uint32_t UpdateSession();

private:
    struct SessionProperties;

    std::wstring levelName;
    etw::EventMetadata event;
    std::string sessionName;
    std::string logFile;
    std::unique_ptr<SessionProperties> properties;
    std::uint64_t sessionHandle = 0;
};

} // namespace ZoziruZodiveZUD::Logger::Targets
