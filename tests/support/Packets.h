#pragma once

#include "StreamCommon/RtpPacket.h"
#include "tests/support/Basics.h"

#include <random>

/// An RTP packet as a test writes it down.
struct TestPacket {
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    Bytes payload;
    bool marker = false;
    std::uint32_t ssrc = 0x5EEDC0DE;

    static TestPacket FromDatagram(ByteSpan datagram);
    Bytes Datagram() const;
    RtpPacket Parsed() const;
};

using TestPackets = std::vector<TestPacket>;

/// Numbers the packets on from `first`.
void Renumber(TestPackets& packets, std::uint16_t first);

/// What a bad network does: each packet is lost, repeated or swapped with the next, each with this probability.
TestPackets Impair(const TestPackets& packets, double probability, std::mt19937& random);

Bytes RandomBytes(std::size_t count, std::mt19937& random);
