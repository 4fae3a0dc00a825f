#pragma once

#include "StreamClient/Rtp/RtpPacketPool.h"

#include <functional>
#include <vector>

/// Puts the packets of one stream back in order. It waits for a missing packet until one arrives beyond its window,
/// drops late and repeated ones, and follows a sender that restarts. One thread uses it.
class RtpSequenceAssembler {
public:
    explicit RtpSequenceAssembler(int maxBufferedPackets);

    /// Receives the packets in order, each sequence number once.
    std::function<void(RtpPacketPtr)> onPacketPassed;

    void Process(RtpPacketPtr packet);
    /// Frees the held packets; the next one starts a new run.
    void Clear();

private:
    int DistanceOf(const RtpPacket& packet) const;
    void Hold(RtpPacketPtr packet);
    void ConsiderRestart(RtpPacketPtr packet);
    void PassPacket(RtpPacketPtr packet);
    void PassNearestPending();
    void PassAllPending();
    void DrainInOrder();

    int maxBufferedPackets;
    std::vector<RtpPacketPtr> pending; ///< All ahead of `lastSequence`, the nearest first.
    RtpPacketPtr restartCandidate;
    bool first = true;
    std::uint16_t lastSequence = 0;
    std::uint32_t ssrc = 0;
};
