/*
 * Carries events from registered providers to the log files of sessions, through one shared
 * `Tracing` state under a single mutex. Starting a session locks and empties its file; enabling a
 * provider in it tells the matching registrations the combined demand of the sessions. An event
 * becomes one line of text, written to the sessions whose level for its provider admits it.
 * Registering and enabling may come in either order, since registration looks up the demand that
 * already exists.
 */
#include "Platform/EventTracing.h"

#include "Platform/Com.h"
#include "Platform/Immortal.h"
#include "Platform/Text.h"
#include "Platform/UniqueFile.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

// The highest value of the level's type, so the comparison in `EventWriteTransfer` admits every
// event.
constexpr std::uint8_t kAllLevels = 255;

struct Provider {
    GUID id;
    PENABLECALLBACK callback;
    void* context;
};

// The level filters events when they are written; the keywords are only passed on to the
// provider's callback.
struct Enabling {
    GUID providerId;
    std::uint8_t level;
    std::uint32_t keywords;
};

/// Closing alone would leave the lock with a child that the host is just starting.
struct LockedFileCloser {
    void operator()(std::FILE* file) const {
        // A forked child shares the open file and thus its lock, which an explicit unlock ends for
        // both.
        flock(fileno(file), LOCK_UN);
        std::fclose(file);
    }
};
using LockedFile = std::unique_ptr<std::FILE, LockedFileCloser>;

struct Session {
    std::u16string name;
    std::string path;
    LockedFile file;
    std::vector<Enabling> enablings;

    const Enabling* Find(const GUID& providerId) const {
        // There is at most one match, because `EnableTrace` removes the old entry before it adds
        // another. The pointer returned holds only until `enablings` changes.
        const auto found = std::ranges::find(enablings, providerId, &Enabling::providerId);
        return found == enablings.end() ? nullptr : &*found;
    }
};

struct Tracing {
    std::recursive_mutex mutex; // A provider may write an event from its callback.
    // Providers and sessions draw on the same counter. It is raised before use, so the first
    // handle is 1 and 0 stays free to mean "none" or, in `ControlTraceW`, "look up by name".
    std::uint64_t lastHandle = 0;
    std::map<REGHANDLE, Provider> providers;
    std::map<TRACEHANDLE, Session> sessions;

    auto FindSession(std::u16string_view name) {
        return std::ranges::find_if(sessions, [name](const auto& entry) { return entry.second.name == name; });
    }

    /// What the sessions together ask of a provider; level 0 if nothing.
    Enabling Demand(const GUID& providerId) const {
        Enabling demand{providerId, 0, 0};
        for (const auto& [handle, session] : sessions) {
            if (const Enabling* enabling = session.Find(providerId)) {
                // A provider hears one answer for all sessions: level 3 with keywords 0x1 and
                // level 5 with keywords 0x4 become level 5 with 0x5. The session at level 3 still
                // gets nothing above 3, as writing checks each session's own level.
                demand.level = std::max(demand.level, enabling->level);
                demand.keywords |= enabling->keywords;
            }
        }
        return demand;
    }

    void Notify(const Provider& provider) const {
        const Enabling demand = Demand(provider.id);
        const GUID source;
        // Level 0 can mean "disabled" because `EnableTrace` stores a requested 0 as 255.
        const auto code = demand.level == 0 ? EVENT_CONTROL_CODE_DISABLE_PROVIDER : EVENT_CONTROL_CODE_ENABLE_PROVIDER;
        if (provider.callback)
            provider.callback(&source, code, demand.level, demand.keywords, 0, nullptr, provider.context);
    }

    void NotifyAll(const GUID& providerId) const {
        // A callback runs in the middle of this walk, so removing its own provider there would
        // invalidate the iterator.
        for (const auto& [handle, provider] : providers) {
            if (provider.id == providerId)
                Notify(provider);
        }
    }
};

/// Empty unless the block holds a whole, terminated path.
std::string LogFilePath(const EVENT_TRACE_PROPERTIES* properties) {
    // The offset must lie past the fixed head and inside the block; the second condition also
    // keeps the unsigned subtraction below from wrapping.
    if (!properties || !(properties->Wnode.Flags & WNODE_FLAG_TRACED_GUID) ||
        properties->LogFileNameOffset < sizeof *properties ||
        properties->LogFileNameOffset >= properties->Wnode.BufferSize)
        return {};
    // A block of 160 bytes with the path at offset 120 gives 20 UTF-16 units. An odd byte at the
    // end is dropped.
    std::u16string area((properties->Wnode.BufferSize - properties->LogFileNameOffset) / sizeof(char16_t), u'\0');
    // Copying bytes avoids reading UTF-16 units through an offset that may not be aligned for
    // them.
    std::memcpy(area.data(), reinterpret_cast<const char*>(properties) + properties->LogFileNameOffset,
                area.size() * sizeof(char16_t));
    const std::size_t end = area.find(u'\0');
    return end == std::u16string::npos ? std::string() : ToUtf8(area.substr(0, end));
}

// Changes `session` only after every check has passed, so a failed update leaves it writing to its
// old file.
std::uint32_t OpenLogFile(Session& session, const EVENT_TRACE_PROPERTIES* properties) {
    const std::string path = LogFilePath(properties);
    if (path.empty())
        return ERROR_INVALID_PARAMETER;
    // Opening the same file again would run into this session's own lock, since `flock` treats
    // separate opens as rivals even within one process.
    if (path == session.path)
        return ERROR_SUCCESS;
    // The lock knows the file under any of its names, and nothing is emptied before we hold it.
    LockedFile file(std::fopen(path.c_str(), "abe"));
    if (!file)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
    // Only a lock held elsewhere is refused. Other errors, as from a file system without locks,
    // let the session go on.
    if (flock(fileno(file.get()), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return ERROR_SHARING_VIOLATION;
    if (ftruncate(fileno(file.get()), 0) != 0 && errno != EINVAL) // A device or a pipe has nothing to empty.
        return ERROR_ACCESS_DENIED;
    session.path = path;
    // The assignment closes and unlocks the previous file, if there was one.
    session.file = std::move(file);
    return ERROR_SUCCESS;
}

/// The bytes of all descriptors of one type, with what would break the line written as \xNN.
std::string Escaped(std::span<const EVENT_DATA_DESCRIPTOR> data, std::uint8_t type) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text;
    for (const EVENT_DATA_DESCRIPTOR& piece : data) {
        if (piece.Type != type)
            continue;
        for (const std::uint8_t byte : std::span(static_cast<const std::uint8_t*>(piece.Ptr), piece.Size)) {
            // A tab becomes \x09 and a backslash \x5C, so an escape cannot be confused with
            // original text. Bytes from 0x80 up pass unchanged, which keeps UTF-8 readable.
            if (byte < 0x20 || byte == 0x7F || byte == '\\')
                text += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
            else
                text += static_cast<char>(byte);
        }
    }
    return text;
}

// Builds six fields separated by tabs: time, provider, descriptor, provider metadata, event
// metadata and data. Tabs and line feeds inside the last three are escaped, so they cannot shift a
// field or split the line.
std::string EventLine(const GUID& providerId, const EVENT_DESCRIPTOR& event,
                      std::span<const EVENT_DATA_DESCRIPTOR> data) {
    std::u16string id;
    StringFromCLSID(providerId, &id);
    std::ostringstream line;
    // The global locale might group digits, turning 1000 into 1,000.
    line.imbue(std::locale::classic());
    // Dividing the durations gives a plain count of microseconds. The unary plus makes the 8-bit
    // members print as numbers instead of characters.
    line << std::chrono::system_clock::now().time_since_epoch() / std::chrono::microseconds(1) << '\t' << ToUtf8(id)
         << "\tid=" << event.Id << " version=" << +event.Version << " channel=" << +event.Channel
         << " level=" << +event.Level << " opcode=" << +event.Opcode << " task=" << event.Task
         << " keyword=" << event.Keyword << '\t' << Escaped(data, EVENT_DATA_DESCRIPTOR_TYPE_PROVIDER_METADATA) << '\t'
         << Escaped(data, EVENT_DATA_DESCRIPTOR_TYPE_EVENT_METADATA) << '\t'
         << Escaped(data, EVENT_DATA_DESCRIPTOR_TYPE_NONE) << '\n';
    return line.str();
}

} // namespace

std::uint32_t EventRegister(const GUID& providerId, PENABLECALLBACK callback, void* context, REGHANDLE* handle) {
    auto& tracing = Immortal<Tracing>();
    const std::scoped_lock lock(tracing.mutex);
    *handle = ++tracing.lastHandle;
    const Provider& provider = tracing.providers[*handle] = {providerId, callback, context};
    // The handle is already set and the provider stored, so the callback can write events at once.
    // Without demand there is no call, and a new provider has to regard itself as disabled.
    if (tracing.Demand(providerId).level != 0)
        tracing.Notify(provider);
    return ERROR_SUCCESS;
}

std::uint32_t EventUnregister(REGHANDLE handle) {
    auto& tracing = Immortal<Tracing>();
    const std::scoped_lock lock(tracing.mutex);
    // Callbacks run under this mutex, so the call waits for one that is running on another thread.
    return tracing.providers.erase(handle) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

std::uint32_t EventWriteTransfer(REGHANDLE handle, const EVENT_DESCRIPTOR& event,
                                 std::span<const EVENT_DATA_DESCRIPTOR> data) {
    auto& tracing = Immortal<Tracing>();
    const std::scoped_lock lock(tracing.mutex);
    const auto provider = tracing.providers.find(handle);
    if (provider == tracing.providers.end())
        return ERROR_INVALID_HANDLE;

    const std::string line = EventLine(provider->second.id, event, data);
    std::uint32_t status = ERROR_SUCCESS;
    for (const auto& [sessionHandle, session] : tracing.sessions) {
        const Enabling* enabling = session.Find(provider->second.id);
        // An enabling at level 4 admits events of levels 0 to 4. A failed write is reported at the
        // end but does not keep the line from the remaining sessions.
        if (enabling && event.Level <= enabling->level && !WriteThrough(*session.file, std::span(line)))
            status = ERROR_WRITE_FAULT;
    }
    return status;
}

std::uint32_t StartTraceW(TRACEHANDLE* handle, std::u16string_view name, const EVENT_TRACE_PROPERTIES* properties) {
    *handle = 0;
    if (name.empty())
        return ERROR_INVALID_PARAMETER;
    auto& tracing = Immortal<Tracing>();
    const std::scoped_lock lock(tracing.mutex);
    if (tracing.FindSession(name) != tracing.sessions.end())
        return ERROR_ALREADY_EXISTS;

    // The session enters the map only once its file is open, so a failure leaves nothing behind
    // and the handle stays 0.
    Session session;
    session.name = name;
    if (const std::uint32_t status = OpenLogFile(session, properties); status != ERROR_SUCCESS)
        return status;
    *handle = ++tracing.lastHandle;
    tracing.sessions[*handle] = std::move(session);
    return ERROR_SUCCESS;
}

std::uint32_t ControlTraceW(TRACEHANDLE handle, std::u16string_view name, const EVENT_TRACE_PROPERTIES* properties,
                            std::uint32_t controlCode) {
    auto& tracing = Immortal<Tracing>();
    const std::scoped_lock lock(tracing.mutex);
    const auto found = handle != 0 ? tracing.sessions.find(handle) : tracing.FindSession(name);
    if (found == tracing.sessions.end())
        return ERROR_WMI_INSTANCE_NOT_FOUND;
    if (controlCode == EVENT_TRACE_CONTROL_UPDATE)
        return OpenLogFile(found->second, properties);
    if (controlCode != EVENT_TRACE_CONTROL_STOP)
        return ERROR_INVALID_PARAMETER;

    // The session leaves the map before anyone is notified, so `Demand` no longer counts it and
    // events from the callbacks do not reach its file. The file closes when `stopped` goes out of
    // scope, still under the lock.
    const auto stopped = tracing.sessions.extract(found);
    for (const Enabling& enabling : stopped.mapped().enablings)
        tracing.NotifyAll(enabling.providerId);
    return ERROR_SUCCESS;
}

std::uint32_t EnableTrace(bool enable, std::uint32_t keywords, std::uint8_t level, const GUID& providerId,
                          TRACEHANDLE handle) {
    auto& tracing = Immortal<Tracing>();
    const std::scoped_lock lock(tracing.mutex);
    const auto found = tracing.sessions.find(handle);
    if (found == tracing.sessions.end())
        return ERROR_INVALID_HANDLE;

    auto& enablings = found->second.enablings;
    // Enabling a provider again replaces its level and keywords instead of adding to them.
    std::erase_if(enablings, [&](const Enabling& enabling) { return enabling.providerId == providerId; });
    if (enable)
        enablings.push_back({providerId, level == 0 ? kAllLevels : level, keywords});
    // Disabling here need not silence the provider: if another session still wants it, the
    // callback hears an enable with what remains.
    tracing.NotifyAll(providerId);
    return ERROR_SUCCESS;
}
