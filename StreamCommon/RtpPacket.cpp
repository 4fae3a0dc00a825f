/*
 * Decodes an RTP datagram into a packet with fixed storage and counts the packets missing between
 * two others. Parse copies the payload, so the datagram may be reused afterwards. When it returns
 * false, the output may be partly overwritten and must not be used.
 */
#include "StreamCommon/RtpPacket.h"

#include "StreamCommon/Log.h"
#include "StreamCommon/WrapAround.h"

#include <algorithm>

namespace {

constexpr std::size_t kFixedHeaderSize = 12;
constexpr std::size_t kWordBits = 32;

} // namespace

// RFC 3550, section 5.1:
//
//   |V=2|P|X|  CC   |M|     PT      |        sequence number        |
//   |                           timestamp                           |
//   |                             SSRC                              |
//   |                    CSRC list: CC words ...                    |
//   |     if X: profile's own       |    words that follow ...      |
//   |  payload ...          | if P: padding ...     | padding count |
bool RtpPacket::Parse(ByteSpan datagram, RtpPacket& out) {
    // Covers the fixed header reads below and ensures that the datagram has a last byte to look
    // at.
    if (datagram.size() < kFixedHeaderSize)
        return false;

    BitReader reader(datagram);
    out.version = static_cast<std::uint8_t>(reader.ReadBits(2));
    out.padding = reader.ReadFlag();
    out.extension = reader.ReadFlag();
    out.csrcCount = static_cast<std::uint8_t>(reader.ReadBits(4));
    if (out.version != 2) {
        Log().Error("Rtp Packet parsing failed: Header version = %i (!= 2)", out.version);
        return false;
    }
    out.marker = reader.ReadFlag();
    out.payloadType = static_cast<std::uint8_t>(reader.ReadBits(7));
    out.sequenceNumber = reader.ReadUint16();
    out.timestamp = reader.ReadBits(kWordBits);
    out.ssrc = reader.ReadBits(kWordBits);

    // Lengths here come from the sender and may run past the end; that is checked once, through
    // `Ok`, after the last read. Two CSRC entries skip 64 bits.
    reader.Skip(out.csrcCount * kWordBits);
    if (out.extension) {
        reader.Skip(16);
        // The length counts 32-bit words after the extension's own header, so 3 skips 96 bits and
        // 0 none.
        reader.Skip(reader.ReadUint16() * kWordBits);
    }
    const ByteSpan rest = reader.ReadRest();
    // The count in the last byte includes that byte: with 100 bytes left and a count of 4, the
    // payload is 96 bytes.
    const std::size_t paddingSize = out.padding ? datagram.back() : 0;
    if (!reader.Ok() || paddingSize > rest.size()) {
        Log().Error("Rtp Packet parsing failed: CSRC list, header extension or padding overruns the datagram");
        return false;
    }

    const ByteSpan payload = rest.first(rest.size() - paddingSize);
    if (payload.size() > out.payload.size()) {
        Log().Error("Tried to parse RTP packet that had PayloadSize > %i. Packet lost.", kMaxRtpPayloadSize);
        return false;
    }
    out.payloadSize = static_cast<std::uint16_t>(payload.size());
    std::ranges::copy(payload, out.payload.begin());
    return true;
}

// Clears the two bookkeeping fields as well, which Parse never writes. Payload bytes stay, but a
// size of zero hides them.
void RtpPacket::Reset() {
    version = 0;
    sequenceNumber = 0;
    timestamp = 0;
    payloadSize = 0;
    followsRestart = false;
    emptyPacketsBefore = 0;
}

// Dropped empty packets move the starting number forward, wrapping at 16 bits: with `previous`
// 65535, two empty packets and number 4, counting starts at 1, so 2 and 3 were lost.
int RtpPacket::LostSince(std::uint16_t previous) const {
    return Distance(static_cast<std::uint16_t>(previous + emptyPacketsBefore), sequenceNumber) - 1;
}
