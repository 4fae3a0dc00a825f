#include "StreamClient/Video/Vp8RtpParser.h"

#include "StreamCommon/Log.h"
#include "StreamCommon/PictureSize.h"

namespace {

/// The P bit leads a frame's first byte from below, and is 0 for a key frame (RFC 7741, section 4.3).
bool IsKeyFrame(ByteSpan frame) {
    return !frame.empty() && !(frame.front() & 0x01);
}

struct Vp8Payload {
    bool startsFrame = false;
    ByteSpan data;

    bool StartsKeyFrame() const { return startsFrame && IsKeyFrame(data); }
};

// RFC 7741, section 4.2:
//
//        |X|R|N|S|R| PID |
//   X:   |I|L|T|K|  RSV  |
//   I:   |M|  PictureID  |  and 8 more bits if M
//   L:   |   TL0PICIDX   |
//   T/K: |TID|Y| KEYIDX  |
std::optional<Vp8Payload> ParsePayload(ByteSpan payload) {
    BitReader reader(payload);
    const std::uint8_t first = reader.ReadUint8();
    const std::uint8_t extensions = first & 0x80 ? reader.ReadUint8() : 0;
    if (extensions & 0x80)
        reader.Skip(reader.ReadFlag() ? 15 : 7);
    if (extensions & 0x40)
        reader.Skip(8);
    if (extensions & 0x30)
        reader.Skip(8);
    const Vp8Payload parsed{(first & 0x17) == 0x10, reader.ReadRest()};
    return reader.Ok() ? std::optional(parsed) : std::nullopt;
}

// A key frame begins so, with little-endian sides under two bits of scaling (RFC 6386, section 9.1):
//
//   | frame tag: 3 | start code: 3 | width: 2 | height: 2 |
bool IsOversizedKeyFrame(ByteSpan frame) {
    const auto sideAt = [frame](std::size_t at) { return (frame[at] | frame[at + 1] << 8) & 0x3FFF; };
    return frame.size() >= 10 && IsKeyFrame(frame) && std::max(sideAt(6), sideAt(8)) > kMaxPictureSide;
}

} // namespace

Vp8RtpParser::Vp8RtpParser()
    : VideoRtpParser({.name = "Vp8RtpParser",
                      .frameLimit = 512000,
                      .defaultPath = "videoStreamVp8.bin",
                      .emptyPathText = "Path was empty. Using default",
                      .resetText = "Resetting last timestamp"}) {}

bool Vp8RtpParser::Add(const RtpPacket& packet) {
    if (packet.payloadSize == 0) {
        Log().Error(
            "RTP Packet was deleted but Vp8RtpParser is still trying to access it. Ignoring packet, packet lost.");
        return false;
    }
    const auto payload = ParsePayload(packet.Payload());
    keyFrameSeen |= payload && payload->StartsKeyFrame();
    if (!keyFrameSeen)
        return false;

    const Arrival arrival = HandlePacketLost(packet);
    if (arrival == Arrival::Late)
        return false;
    if (arrival == Arrival::AfterLoss || (OpenPicture() && OpenPicture() != packet.timestamp))
        BreakFrame();

    // Inside a frame a start is none: senders of nine partitions let the ninth one's PID wrap to 0.
    const bool belongs =
        payload &&
        (OpenPicture() || (payload->startsFrame && BeginPicture(packet.timestamp, payload->StartsKeyFrame())));
    if (!belongs || !AddToFrame(payload->data)) {
        BreakFrame();
        return false;
    }
    if (IsOversizedKeyFrame(Frame())) {
        Log().Error("Key frame is larger than %d pixels a side. Frame dropped", kMaxPictureSide);
        BreakFrame();
        return false;
    }
    if (packet.marker)
        CompleteFrame(packet.timestamp);
    return true;
}

void Vp8RtpParser::CompleteFrame(std::uint32_t timestamp) {
    if (!Frame().empty())
        readyFrame =
            std::make_unique<EncodedVideoFrame>(EncodedVideoFrame{timestamp, {Frame().begin(), Frame().end()}});
    FinishFrame();
    EndPicture();
}
