/*
 * Converts between RTP datagrams and plain test packets, and makes flawed or random input from a
 * generator the caller passes in, so that the same seed repeats the same run.
 */
#include "tests/support/Packets.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kPayloadType = 96;

void AppendBigEndian(Bytes& bytes, std::uint32_t value, int size) {
    // The highest byte goes first: 0x1234 with size 2 is shifted by 8 for 0x12, then by 0 for
    // 0x34.
    while (size-- > 0)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * size)));
}

} // namespace

TestPacket TestPacket::FromDatagram(ByteSpan datagram) {
    RtpPacket packet;
    if (!RtpPacket::Parse(datagram, packet))
        throw std::runtime_error("Not an RTP packet");
    const ByteSpan payload = packet.Payload();
    return {packet.sequenceNumber, packet.timestamp, {payload.begin(), payload.end()}, packet.marker != 0, packet.ssrc};
}

Bytes TestPacket::Datagram() const {
    // 0x80 is RTP version 2 without padding, extension or contributing sources. The marker is the
    // top bit of the second byte: 1 << 7 | 96 gives 0xE0.
    Bytes header{0x80, static_cast<std::uint8_t>(marker << 7 | kPayloadType)};
    AppendBigEndian(header, sequence, 2);
    AppendBigEndian(header, timestamp, 4);
    AppendBigEndian(header, ssrc, 4);
    return header + payload;
}

RtpPacket TestPacket::Parsed() const {
    RtpPacket packet;
    RtpPacket::Parse(Datagram(), packet);
    return packet;
}

void Renumber(TestPackets& packets, std::uint16_t first) {
    // Wraps from 65535 to 0, as RTP sequence numbers do.
    for (TestPacket& packet : packets)
        packet.sequence = first++;
}

TestPackets Impair(const TestPackets& packets, double probability, std::mt19937& random) {
    std::bernoulli_distribution happens(probability);
    TestPackets impaired;
    for (const TestPacket& packet : packets) {
        if (happens(random))
            continue;
        impaired.push_back(packet);
        // Needs three entries, so the first one kept stays in front.
        if (impaired.size() > 2 && happens(random))
            std::swap(impaired.back(), impaired[impaired.size() - 2]);
        // The copy goes to the end even after a swap: A, B, C can become A, C, B, C.
        if (happens(random))
            impaired.push_back(packet);
    }
    return impaired;
}

Bytes RandomBytes(std::size_t count, std::mt19937& random) {
    Bytes bytes(count);
    std::ranges::generate(bytes, [&random] { return static_cast<std::uint8_t>(random()); });
    return bytes;
}
