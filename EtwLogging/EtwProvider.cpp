/*
 * Sends text messages as self-describing ETW events, which carry their own layout so that a reader
 * needs no manifest. Constructing a provider packs its name into a traits blob and registers a
 * callback, through which the platform switches the provider on and off. Each write checks the
 * state that the callback keeps in atomics, then passes three descriptors in a fixed order:
 * provider traits, event metadata built at compile time, and the message. A provider's GUID can be
 * derived from its name alone, so a consumer can compute the same one.
 */
#include "EtwLogging/EtwProvider.h"

#include "EtwLogging/Sha1.h"
#include "Platform/EventTracing.h"
#include "Platform/Text.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace etw {

namespace {

constexpr std::array<std::uint8_t, 16> ProviderNameNamespace{0x48, 0x2C, 0x2D, 0xB2, 0xC3, 0x90, 0x47, 0xC8,
                                                             0x87, 0xF8, 0x1A, 0x15, 0xBF, 0xC1, 0x30, 0xFB};

constexpr std::uint8_t kTraceLoggingChannel = 11;
// All four events share this descriptor, so an error also goes out at level 5; only the name in
// the metadata tells the events apart.
constexpr EVENT_DESCRIPTOR kEvent{.Id = 100, .Channel = kTraceLoggingChannel, .Level = 5};

//   | total size: 2, little-endian | tags: 0 | event name, NUL | field name, NUL | field type: 2, an 8-bit string |
template <std::size_t NameSize>
consteval auto MakeMetadata(const char (&eventName)[NameSize]) {
    constexpr char kField[] = "StringMessage";
    std::array<std::uint8_t, 3 + NameSize + sizeof kField + 1> blob{};
    // The low byte is enough: "LogMsgError" gives 3 + 12 + 14 + 1 = 30 bytes. The high byte and
    // the tags stay 0 from the initializer.
    blob.front() = static_cast<std::uint8_t>(blob.size());
    std::ranges::copy(kField, std::ranges::copy(eventName, blob.begin() + 3).out);
    blob.back() = 2;
    return blob;
}

constexpr auto kVerbose = MakeMetadata("LogMsgVerbose");
constexpr auto kInformation = MakeMetadata("LogMsgInformation");
constexpr auto kWarning = MakeMetadata("LogMsgWarning");
constexpr auto kError = MakeMetadata("LogMsgError");

//   | total size: 2, little-endian | provider name, NUL |
std::vector<std::uint8_t> MakeTraits(const std::string& name) {
    const std::size_t size = name.size() + 3;
    if (size > UINT16_MAX)
        throw std::length_error("The provider name is too long.");
    // Zero-filled, so the last byte is already the name's NUL. "Abc" gives 06 00 41 62 63 00.
    std::vector<std::uint8_t> traits(size);
    traits[0] = static_cast<std::uint8_t>(size);
    traits[1] = static_cast<std::uint8_t>(size >> 8);
    std::ranges::copy(name, traits.begin() + 2);
    return traits;
}

EVENT_DATA_DESCRIPTOR Describe(const void* bytes, std::size_t size, std::uint8_t type) {
    return {bytes, static_cast<std::uint32_t>(size), type};
}

} // namespace

constexpr EventMetadata LogMsgVerbose = kVerbose;
constexpr EventMetadata LogMsgInformation = kInformation;
constexpr EventMetadata LogMsgWarning = kWarning;
constexpr EventMetadata LogMsgError = kError;

GUID ProviderGuidFromName(std::string name) {
    for (char& byte : name)
        byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
    Sha1 sha1;
    sha1.Append(ProviderNameNamespace);
    for (const char16_t unit : ToUtf16(name)) {
        sha1.AppendByte(static_cast<std::uint8_t>(unit >> 8));
        sha1.AppendByte(static_cast<std::uint8_t>(unit));
    }
    std::array<std::uint8_t, 16> digest{};
    sha1.Finish(digest);
    digest[7] = (digest[7] & 0x0F) | 0x50; // Version 5: name-based (RFC 4122, section 4.3).

    const auto littleEndian = [&](std::size_t at) {
        return static_cast<std::uint16_t>(digest[at] | digest[at + 1] << 8);
    };
    // The digest is read as a GUID's bytes in memory: 11 22 33 44 becomes Data1 0x44332211, and
    // the version nibble set in byte 7 ends up at the top of Data3.
    GUID guid{littleEndian(0) | std::uint32_t{littleEndian(2)} << 16, littleEndian(4), littleEndian(6)};
    std::copy(digest.begin() + 8, digest.end(), guid.Data4.begin());
    return guid;
}

EtwProvider::EtwProvider(const GUID& providerId, const std::string& name)
    : providerId(providerId), providerTraits(MakeTraits(name)) {
    // Comes last because the platform may call EnableCallback before EventRegister returns, and
    // that needs the atomics initialized. A failed registration leaves a mute provider instead of
    // throwing.
    if (EventRegister(providerId, EnableCallback, this, &registrationHandle) != ERROR_SUCCESS)
        registrationHandle = 0;
}

EtwProvider::~EtwProvider() {
    if (registrationHandle != 0)
        EventUnregister(registrationHandle);
}

bool EtwProvider::IsEnabled() const {
    return enabled && enableLevel >= kEvent.Level;
}

void EtwProvider::WriteEvent(EventMetadata event, const std::string& message) const {
    if (!IsEnabled())
        return;
    std::array<EVENT_DATA_DESCRIPTOR, 3> descriptors;
    FillMetadataDescriptors(descriptors, event);
    // The size counts the NUL, which ends the field for a reader: "abc" is sent as 4 bytes.
    descriptors[2] = Describe(message.c_str(), message.size() + 1, EVENT_DATA_DESCRIPTOR_TYPE_NONE);
    WriteDescriptors(descriptors);
}

void EtwProvider::FillMetadataDescriptors(std::span<EVENT_DATA_DESCRIPTOR, 3> descriptors, EventMetadata event) const {
    descriptors[0] =
        Describe(providerTraits.data(), providerTraits.size(), EVENT_DATA_DESCRIPTOR_TYPE_PROVIDER_METADATA);
    descriptors[1] = Describe(event.data(), event.size(), EVENT_DATA_DESCRIPTOR_TYPE_EVENT_METADATA);
}

std::uint32_t EtwProvider::WriteDescriptors(std::span<const EVENT_DATA_DESCRIPTOR, 3> descriptors) const {
    return registrationHandle == 0 ? ERROR_SUCCESS : EventWriteTransfer(registrationHandle, kEvent, descriptors);
}

void EtwProvider::EnableCallback(const GUID* /*sourceId*/, std::uint32_t controlCode, std::uint8_t level,
                                 std::uint64_t anyKeyword, std::uint64_t /*allKeyword*/, const void* /*filterData*/,
                                 void* context) {
    auto* provider = static_cast<EtwProvider*>(context);
    if (!provider)
        return;
    if (controlCode == EVENT_CONTROL_CODE_DISABLE_PROVIDER) {
        provider->enabled = false;
    } else if (controlCode == EVENT_CONTROL_CODE_ENABLE_PROVIDER) {
        // The level goes first, so a writer that sees `enabled` turn true also sees the level that
        // came with it.
        provider->enableLevel = level;
        provider->enabled = true;
        provider->matchAnyKeyword = anyKeyword;
    }
}

} // namespace etw
