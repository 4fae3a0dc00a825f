/*
 * The state that the codecs' depacketisers share. HandlePacketLost places each packet against the
 * last accepted one, BeginPicture decides whether a picture may be used after a loss, and
 * AddToFrame gathers its bytes. A frame then ends in FinishFrame, or in DiscardFrame or BreakFrame
 * if it is given up.
 */
#include "StreamClient/Video/VideoRtpParser.h"

#include "StreamClient/Video/MetricsEvaluator.h"
#include "StreamCommon/Log.h"
#include "StreamCommon/WrapAround.h"

namespace {

/// More late packets than this without a frame mean that the sender's numbers have moved.
constexpr int kMaxOlderPackets = 500;

} // namespace

void VideoRtpParser::EnableSaveVideoToFile(std::string path) {
    if (path.empty()) {
        path = traits.defaultPath;
        Log(traits.name).Debug("%s %s", traits.emptyPathText, path.c_str());
    }
    saveFile = CreateBinaryFile(path);
    if (!saveFile)
        Log(traits.name).Error("Failed to open file. Path %s", path.c_str());
}

bool VideoRtpParser::FollowsDirectly(const RtpPacket& packet) const {
    return last && !packet.followsRestart && packet.LostSince(last->sequence) == 0;
}

VideoRtpParser::Arrival VideoRtpParser::HandlePacketLost(const RtpPacket& packet) {
    // The first packet of all counts as in order, having nothing to be compared with. One behind a
    // restart is handled as after a loss, but is neither tested for lateness nor counted as lost.
    const Arrival arrival = !last || FollowsDirectly(packet) ? Arrival::InOrder : Arrival::AfterLoss;
    if (arrival == Arrival::AfterLoss && !packet.followsRestart) {
        // The timestamp alone says nothing: those of B-frames go back too.
        if (packet.LostSince(last->sequence) < 0 && Distance(last->timestamp, packet.timestamp) <= 0) {
            if (++olderPacketCount > kMaxOlderPackets) {
                Log(traits.name).Debug("%s", traits.resetText);
                olderPacketCount = 0;
                // One behind this packet, so that the next one is ahead again: after a late packet
                // at 5000 the mark is 4999, and another at 5000 is accepted. This packet itself is
                // still dropped.
                last->timestamp = packet.timestamp - 1;
            }
            return Arrival::Late;
        }
        // Counts gaps, not packets: three missing in a row add one.
        MetricsEvaluator::GetInstance().OnPacketLost();
        Log(traits.name).Debug("Lost a packet from %llu", static_cast<unsigned long long>(packet.timestamp));
    }
    // Has to come before `last` is overwritten, as a change of timestamp is what shows a new
    // frame.
    if (!last || last->timestamp != packet.timestamp)
        MetricsEvaluator::GetInstance().OnFrameStarted(packet.timestamp);
    last = {packet.sequenceNumber, packet.timestamp};
    return arrival;
}

bool VideoRtpParser::BeginPicture(std::uint32_t timestamp, bool isKeyFrame) {
    if (isKeyFrame)
        referencesBroken = false;
    // After a break, pictures are refused until a key frame comes, unless damage may be shown. A
    // refusal leaves `openPicture` as it was.
    if (referencesBroken && !MayShowDamage())
        return false;
    openPicture = timestamp;
    return true;
}

bool VideoRtpParser::AddToFrame(ByteSpan bytes) {
    // The frame stays below the limit: with a limit of 1000 and 900 bytes held, 99 more fit and
    // 100 do not. Refused bytes leave the frame unchanged, so dropping it is up to the caller.
    if (frame.size() + bytes.size() >= traits.frameLimit) {
        Log(traits.name).Error("Frame index out of range. Frame dropped");
        return false;
    }
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    return true;
}

// `openPicture` stays set, unlike in DiscardFrame, as a picture may go on in another sample. The
// count of late packets starts again, since a finished frame shows that the stream still moves.
void VideoRtpParser::FinishFrame() {
    if (saveFile)
        WriteThrough(*saveFile, Frame());
    frame.clear();
    olderPacketCount = 0;
}

void VideoRtpParser::DiscardFrame() {
    frame.clear();
    openPicture.reset();
}

// For a loss that later pictures may refer to; DiscardFrame alone leaves them usable.
void VideoRtpParser::BreakFrame() {
    DiscardFrame();
    referencesBroken = true;
}
