#pragma once

#include "StreamCommon/BitReader.h"

#include <array>

inline constexpr int kMaxRtpPayloadSize = 3072;

/// One received RTP packet.
struct RtpPacket {
    std::uint8_t version = 2;
    std::uint8_t padding = 0;
    std::uint8_t extension = 0;
    std::uint8_t csrcCount = 0;
    std::uint8_t marker = 0;
    std::uint8_t payloadType = 0;
    std::uint16_t sequenceNumber = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    std::uint16_t payloadSize = 0;
    /// Without the CSRC list, the header extension and the padding.
    std::array<std::uint8_t, kMaxRtpPayloadSize> payload{};

    /// The first packet of a sender that has restarted: its numbers have nothing to do with the earlier ones.
    bool followsRestart = false;
    /// Packets without payload that have been dropped since the previous packet. They are no loss.
    std::uint16_t emptyPacketsBefore = 0;

    static bool Parse(ByteSpan datagram, RtpPacket& out);
    void Reset();

    ByteSpan Payload() const { return {payload.data(), payloadSize}; }
    /// How many packets were lost since the one numbered `previous`; negative when this one is not ahead of it.
    int LostSince(std::uint16_t previous) const;
};
