#include "StreamClient/Rtp/RtpSequenceAssembler.h"

#include "StreamCommon/Log.h"
#include "StreamCommon/WrapAround.h"

#include <algorithm>
#include <utility>

namespace {

// A packet further behind or ahead than this is no straggler and follows no loss (RFC 3550, appendix A.1).
constexpr int kMaxMisorder = 100;
constexpr int kMaxDropout = 3000;

} // namespace

RtpSequenceAssembler::RtpSequenceAssembler(int maxBufferedPackets) : maxBufferedPackets(maxBufferedPackets) {
    pending.reserve(maxBufferedPackets);
}

void RtpSequenceAssembler::Process(RtpPacketPtr packet) {
    if (std::exchange(first, false)) {
        PassPacket(std::move(packet));
        return;
    }

    const int distance = DistanceOf(*packet);
    if (packet->ssrc != ssrc || distance < -kMaxMisorder || distance > kMaxDropout) {
        ConsiderRestart(std::move(packet));
        return;
    }
    restartCandidate.reset();

    if (distance > maxBufferedPackets) {
        Log().Debug("Buffer is full, passing all in order");
        PassAllPending();
        PassPacket(std::move(packet));
    } else if (distance > 0) {
        Hold(std::move(packet));
        DrainInOrder();
    }
}

void RtpSequenceAssembler::Clear() {
    Log().Debug("Clearing assembler...");
    for (RtpPacketPtr& packet : pending)
        RtpPacketPool::Discard(std::move(packet));
    pending.clear();
    restartCandidate.reset();
    first = true;
    Log().Debug("Cleared assembler.");
}

int RtpSequenceAssembler::DistanceOf(const RtpPacket& packet) const {
    return Distance(lastSequence, packet.sequenceNumber);
}

void RtpSequenceAssembler::Hold(RtpPacketPtr packet) {
    const auto place = std::ranges::lower_bound(pending, DistanceOf(*packet), {},
                                                [this](const RtpPacketPtr& held) { return DistanceOf(*held); });
    if (place == pending.end() || (*place)->sequenceNumber != packet->sequenceNumber)
        pending.insert(place, std::move(packet));
}

/// One stray packet must not derail the stream, so a restart takes two in sequence (RFC 3550, appendix A.1). The
/// first is kept meanwhile: it is likely to be the start of a key frame.
void RtpSequenceAssembler::ConsiderRestart(RtpPacketPtr packet) {
    if (!restartCandidate || restartCandidate->ssrc != packet->ssrc ||
        Distance(restartCandidate->sequenceNumber, packet->sequenceNumber) != 1) {
        restartCandidate = std::move(packet);
        return;
    }
    PassAllPending();
    restartCandidate->followsRestart = true;
    PassPacket(std::move(restartCandidate));
    PassPacket(std::move(packet));
}

void RtpSequenceAssembler::PassPacket(RtpPacketPtr packet) {
    lastSequence = packet->sequenceNumber;
    ssrc = packet->ssrc;
    onPacketPassed(std::move(packet));
}

void RtpSequenceAssembler::PassNearestPending() {
    // Out of the list first: the callback may throw.
    RtpPacketPtr packet = std::move(pending.front());
    pending.erase(pending.begin());
    PassPacket(std::move(packet));
}

void RtpSequenceAssembler::PassAllPending() {
    while (!pending.empty())
        PassNearestPending();
}

void RtpSequenceAssembler::DrainInOrder() {
    while (!pending.empty() && DistanceOf(*pending.front()) == 1)
        PassNearestPending();
}
