/*
 * Counts received and lost packets as they arrive and sums them up in a report for each interval.
 * `OnPacket` makes the report object, so `SendReport` returns false until a packet has come.
 */
#include "StreamClient/Rtp/RtcpHandler.h"

#include <algorithm>
#include <random>

namespace {

std::uint32_t DrawSsrc() {
    std::mt19937 generator(std::random_device{}());
    // The range starts at 1, so 0 is never drawn.
    return std::uniform_int_distribution<std::uint32_t>(1)(generator);
}

} // namespace

void RtcpHandler::OnPacket(const RtpPacket& packet) {
    if (!report) {
        report.emplace(DrawSsrc());
    } else if (!packet.followsRestart) {
        // A negative count is taken as no loss, or it would wrap in the unsigned totals.
        const std::uint32_t lost = std::max(packet.LostSince(highestSeq), 0);
        cumulativeLost += lost;
        lostInInterval += lost;
    }
    ++receivedInInterval;
    highestSeq = packet.sequenceNumber;
    sourceSsrc = packet.ssrc;
}

bool RtcpHandler::SendReport() {
    // With 6 received and 2 lost, 8 were expected and the fraction is 2 * 256 / 8 = 64. Losses are
    // counted only along with a received packet, so the fraction stays below 256 and fits its
    // byte.
    const std::uint32_t expected = receivedInInterval + lostInInterval;
    const RtcpReportBlock block{.sourceSsrc = sourceSsrc,
                                .fractionLost = expected == 0 ? 0 : lostInInterval * 256 / expected,
                                .cumulativeLost = cumulativeLost,
                                .cycles = 1,
                                .highestSequence = highestSeq};
    receivedInInterval = lostInInterval = 0;
    return report && report->Send(socket, serverAddress, block);
}
