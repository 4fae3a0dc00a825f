#pragma once

#include "Platform/Guid.h"

#include <atomic>
#include <span>
#include <string>
#include <vector>

struct EVENT_DATA_DESCRIPTOR;

#pragma GCC visibility push(default)

namespace etw {

/// The TraceLogging metadata of an event with one field, `StringMessage`.
using EventMetadata = std::span<const std::uint8_t>;

extern const EventMetadata LogMsgVerbose;
extern const EventMetadata LogMsgInformation;
extern const EventMetadata LogMsgWarning;
extern const EventMetadata LogMsgError;

/// The identity that EventSource and TraceLogging give a provider of this name, whatever its case.
GUID ProviderGuidFromName(std::string name);

/// A registered provider of self-describing events. Any number of threads may write at once.
class EtwProvider {
public:
    /// Throws `std::length_error` for a name of 65533 bytes or more.
    EtwProvider(const GUID& providerId, const std::string& name);
    EtwProvider(const EtwProvider&) = delete;
    EtwProvider& operator=(const EtwProvider&) = delete;
    ~EtwProvider();

    const GUID& ProviderId() const { return providerId; }
    /// Whether a session asks for level 5, which all our events have. Keywords play no part.
    bool IsEnabled() const;
    /// `message` is UTF-8. A lost event is not reported.
    void WriteEvent(EventMetadata event, const std::string& message) const;

    // The two halves of `WriteEvent`. The third descriptor is the payload's.
    void FillMetadataDescriptors(std::span<EVENT_DATA_DESCRIPTOR, 3> descriptors, EventMetadata event) const;
    std::uint32_t WriteDescriptors(std::span<const EVENT_DATA_DESCRIPTOR, 3> descriptors) const;

    static void EnableCallback(const GUID* sourceId, std::uint32_t controlCode, std::uint8_t level,
                               std::uint64_t anyKeyword, std::uint64_t allKeyword, const void* filterData,
                               void* context);

private:
    GUID providerId;
    std::vector<std::uint8_t> providerTraits;
    std::atomic<bool> enabled = false;
    std::atomic<std::uint8_t> enableLevel = 0;
    std::atomic<std::uint64_t> matchAnyKeyword = 0;
    std::uint64_t registrationHandle = 0;
};

} // namespace etw

#pragma GCC visibility pop
