#pragma once

#include "Platform/Guid.h"

#include <span>

// Event tracing within one process. docs/trace-file.md describes the files that sessions write. Any thread may call.

inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_WRITE_FAULT = 29;
inline constexpr std::uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr std::uint32_t ERROR_WMI_INSTANCE_NOT_FOUND = 4201;

// Providers

using REGHANDLE = std::uint64_t;

inline constexpr std::uint32_t EVENT_CONTROL_CODE_DISABLE_PROVIDER = 0;
inline constexpr std::uint32_t EVENT_CONTROL_CODE_ENABLE_PROVIDER = 1;

struct EVENT_DESCRIPTOR {
    std::uint16_t Id = 0;
    std::uint8_t Version = 0;
    std::uint8_t Channel = 0;
    std::uint8_t Level = 0;
    std::uint8_t Opcode = 0;
    std::uint16_t Task = 0;
    std::uint64_t Keyword = 0;
};

inline constexpr std::uint8_t EVENT_DATA_DESCRIPTOR_TYPE_NONE = 0;
inline constexpr std::uint8_t EVENT_DATA_DESCRIPTOR_TYPE_EVENT_METADATA = 1;
inline constexpr std::uint8_t EVENT_DATA_DESCRIPTOR_TYPE_PROVIDER_METADATA = 2;

struct EVENT_DATA_DESCRIPTOR {
    const void* Ptr = nullptr;
    std::uint32_t Size = 0;
    std::uint8_t Type = EVENT_DATA_DESCRIPTOR_TYPE_NONE;
};

/// Told of every change in what the sessions ask of a provider, with the highest level that any of them asks for.
/// It must not register, start, stop or enable anything.
using PENABLECALLBACK = void (*)(const GUID* sourceId, std::uint32_t controlCode, std::uint8_t level,
                                 std::uint64_t matchAnyKeyword, std::uint64_t matchAllKeyword, const void* filterData,
                                 void* context);

/// If a session has enabled the provider already, `callback` is told before this returns.
std::uint32_t EventRegister(const GUID& providerId, PENABLECALLBACK callback, void* context, REGHANDLE* handle);
/// The callback is not called any more once this has returned.
std::uint32_t EventUnregister(REGHANDLE handle);
/// Writes to every session that has enabled the provider at the event's level or above.
std::uint32_t EventWriteTransfer(REGHANDLE handle, const EVENT_DESCRIPTOR& event,
                                 std::span<const EVENT_DATA_DESCRIPTOR> data);

// Sessions

using TRACEHANDLE = std::uint64_t;

inline constexpr std::uint32_t WNODE_FLAG_TRACED_GUID = 0x00020000;
inline constexpr std::uint32_t EVENT_TRACE_CONTROL_STOP = 1;
inline constexpr std::uint32_t EVENT_TRACE_CONTROL_UPDATE = 2;

struct WNODE_HEADER {
    std::uint32_t BufferSize; ///< Of the whole block that the properties lead.
    std::uint32_t ProviderId;
    std::uint64_t HistoricalContext;
    std::int64_t TimeStamp;
    GUID Guid;
    std::uint32_t ClientContext;
    std::uint32_t Flags;
};

/// The head of a block that also holds the session's name and its log file's path, in UTF-16.
struct EVENT_TRACE_PROPERTIES {
    WNODE_HEADER Wnode;
    std::uint32_t BufferSize;
    std::uint32_t MinimumBuffers;
    std::uint32_t MaximumBuffers;
    std::uint32_t MaximumFileSize;
    std::uint32_t LogFileMode;
    std::uint32_t FlushTimer;
    std::uint32_t EnableFlags;
    std::int32_t AgeLimit;
    std::array<std::uint32_t, 6> Statistics;
    std::uint64_t LoggerThreadId;
    std::uint32_t LogFileNameOffset;
    std::uint32_t LoggerNameOffset;
};
static_assert(sizeof(EVENT_TRACE_PROPERTIES) == 120);

/// Creates or empties the log file, and fails if that cannot be done or another session, of any process, has it.
std::uint32_t StartTraceW(TRACEHANDLE* handle, std::u16string_view name, const EVENT_TRACE_PROPERTIES* properties);
/// Finds the session by `handle`, or by `name` if that is 0. An update moves it to the log file that `properties`
/// names, if that is another.
std::uint32_t ControlTraceW(TRACEHANDLE handle, std::u16string_view name, const EVENT_TRACE_PROPERTIES* properties,
                            std::uint32_t controlCode);
/// Level 0 asks for all levels, and providers are told 255. The provider need not be registered yet.
std::uint32_t EnableTrace(bool enable, std::uint32_t keywords, std::uint8_t level, const GUID& providerId,
                          TRACEHANDLE handle);
