#pragma once

#include "Platform/Winsock.h"

#include <array>

/// What a receiver report says about one source.
struct RtcpReportBlock {
    std::uint32_t sourceSsrc = 0;
    std::uint32_t fractionLost = 0; ///< In 256ths.
    std::uint32_t cumulativeLost = 0;
    std::uint32_t cycles = 0;
    std::uint16_t highestSequence = 0;
    std::uint32_t jitter = 0;
    std::uint32_t lastSenderReport = 0;
    std::uint32_t delaySinceLastSenderReport = 0;
};

/// An RTCP receiver report with one block.
class RtcpReceiverReport {
public:
    explicit RtcpReceiverReport(std::uint32_t senderSsrc);

    /// Whether the whole report went out.
    bool Send(SOCKET socket, const SocketAddress& destination, const RtcpReportBlock& block);

private:
    void WriteWord(std::size_t index, std::uint32_t word);

    std::array<std::uint8_t, 32> bytes{};
};
