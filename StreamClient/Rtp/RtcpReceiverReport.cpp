#include "StreamClient/Rtp/RtcpReceiverReport.h"

// RFC 3550, section 6.4.2:
//
//   0 |V=2|P|  RC=1   |    PT=201     |           length=7            |
//   1 |                      SSRC of this receiver                    |
//   2 |                       SSRC of the source                      |
//   3 | fraction lost |        cumulative number of packets lost      |
//   4 |            cycles             |    highest sequence number    |
//   5 |                      interarrival jitter                      |
//   6 |                      last sender report                       |
//   7 |                 delay since last sender report                |

RtcpReceiverReport::RtcpReceiverReport(std::uint32_t senderSsrc) {
    WriteWord(0, 0x81C90007);
    WriteWord(1, senderSsrc);
}

bool RtcpReceiverReport::Send(SOCKET socket, const SocketAddress& destination, const RtcpReportBlock& block) {
    WriteWord(2, block.sourceSsrc);
    WriteWord(3, block.fractionLost << 24 | (block.cumulativeLost & 0xFFFFFF));
    WriteWord(4, block.cycles << 16 | block.highestSequence);
    WriteWord(5, block.jitter);
    WriteWord(6, block.lastSenderReport);
    WriteWord(7, block.delaySinceLastSenderReport);
    return Winsock::sendto(socket, bytes, destination) == std::ssize(bytes);
}

void RtcpReceiverReport::WriteWord(std::size_t index, std::uint32_t word) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[4 * index + i] = static_cast<std::uint8_t>(word >> (24 - 8 * i));
}
