#pragma once

#include "StreamClient/Rtp/RtcpReceiverReport.h"
#include "StreamCommon/RtpPacket.h"

#include <optional>

/// The reception statistics of one run of a socket runner, and the reports made from them. Jitter and the timing of
/// sender reports are not measured.
class RtcpHandler {
public:
    /// The socket stays the caller's.
    RtcpHandler(SOCKET socket, const SocketAddress& serverAddress) : socket(socket), serverAddress(serverAddress) {}

    /// Counts a packet that has left the assembler.
    void OnPacket(const RtpPacket& packet);
    /// Starts a new interval, whether or not the report could be sent.
    bool SendReport();

private:
    SOCKET socket;
    SocketAddress serverAddress;
    std::optional<RtcpReceiverReport> report; ///< Made with the first packet.
    std::uint32_t sourceSsrc = 0;
    std::uint16_t highestSeq = 0;
    std::uint32_t cumulativeLost = 0;
    std::uint32_t receivedInInterval = 0;
    std::uint32_t lostInInterval = 0;
};
