/*
 * Feeds hand-made datagrams to the parser and checks the fields, the payload's bounds and the
 * logged reason for a refusal. One helper supplies the rest of the fixed header, so that a case
 * shows just its first byte, with version and flags, and what follows the header.
 */
#include "StreamCommon/RtpPacket.h"

#include "tests/support/Basics.h"
#include "tests/support/LogWatch.h"

#include <gmock/gmock.h>

namespace {

// E0 sets the marker and payload type 96; with the first byte this makes the 12 bytes of the fixed
// header.
Bytes Datagram(const char* firstByte, const Bytes& rest) {
    return Hex(firstByte) + Hex("E0 1234 89ABCDEF 01020304") + rest;
}

TEST(RtpPacketTest, ReadsTheHeaderAndStripsAllThatIsNoPayload) {
    RtpPacket packet;
    // B2 is 10 1 1 0010 in bits: version 2, padding, extension, two CSRCs. Behind those 8 bytes
    // come one extension word, the payload AABB and 3 bytes of padding, the last of which gives
    // their number.
    ASSERT_TRUE(RtpPacket::Parse(Datagram("B2", Hex("11111111 22222222 BEDE0001 33333333 AABB 000003")), packet));
    EXPECT_EQ(std::tuple(packet.version, packet.padding, packet.extension, packet.csrcCount, packet.marker,
                         packet.payloadType, packet.sequenceNumber, packet.timestamp, packet.ssrc),
              std::tuple(2, 1, 1, 2, 1, 96, 0x1234, 0x89ABCDEFU, 0x01020304U));
    EXPECT_THAT(packet.Payload(), testing::ElementsAre(0xAA, 0xBB));

    for (const auto& [datagram, size] :
         {std::pair(Datagram("80", {}), 0), {Datagram("A0", Hex("0002")), 0}, {Datagram("80", Bytes(3072)), 3072}}) {
        EXPECT_TRUE(RtpPacket::Parse(datagram, packet));
        EXPECT_EQ(packet.payloadSize, size);
    }
}

TEST(RtpPacketTest, RefusesWhatIsMalformedAndSaysWhy) {
    // The overruns in turn: 7 bytes for two CSRCs, 3 for a 4-byte extension header, 1 for 65535
    // words, 2 for a padding of 3, and none to hold the padding's length.
    for (const auto& [datagram, reason] : {std::pair(Datagram("C0", {}), "Header version = 3 (!= 2)"),
                                           {Datagram("80", Bytes(3073)), "PayloadSize > 3072. Packet lost."},
                                           {Datagram("82", Bytes(7)), "overruns"},
                                           {Datagram("90", Hex("BEDE00")), "overruns"},
                                           {Datagram("90", Hex("BEDEFFFF 00")), "overruns"},
                                           {Datagram("A0", Hex("AA03")), "overruns"},
                                           {Datagram("A0", {}), "overruns"}}) {
        const LogWatch log;
        RtpPacket packet;
        EXPECT_FALSE(RtpPacket::Parse(datagram, packet));
        EXPECT_TRUE(log.Has("RtpPacket::Parse", reason)) << reason;
    }
    const LogWatch log;
    RtpPacket packet;
    // One byte short of a header: refused without a word in the log.
    EXPECT_FALSE(RtpPacket::Parse(Bytes(11, 0x80), packet));
    EXPECT_EQ(log.Text(), "");
}

} // namespace
