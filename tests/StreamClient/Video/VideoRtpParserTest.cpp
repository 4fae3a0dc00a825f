/*
 * Feeds hand-written RTP packets to the H.264 and VP8 parsers and compares the timestamps and
 * bytes of the frames that come out. For table tests, Check builds a fresh parser for each case,
 * sets its loss strategy and runs the packets through the matching Feed. Tests about state that
 * outlives a frame, such as parameter sets or late packets, drive one parser by hand. A gap in the
 * sequence numbers stands for a lost packet.
 */
#include "StreamClient/Media/TransformSteps.h"
#include "StreamClient/Sdp/Base64.h"
#include "StreamClient/Video/H264RtpParser.h"
#include "StreamClient/Video/Vp8RtpParser.h"
#include "tests/support/LogWatch.h"
#include "tests/support/Packets.h"

#include <gmock/gmock.h>

namespace {

using enum PacketLossStrategy;
using Frames = std::vector<std::pair<std::int64_t, Bytes>>;

constexpr bool kMarker = true;

struct Case {
    const char* name;
    PacketLossStrategy strategy;
    TestPackets packets;
    Frames frames;
};

// Takes a sample after both steps, because one packet can finish two frames: FinishFrameBefore
// closes the frame of an earlier timestamp, and Add closes the packet's own at a marker. In the
// case "no marker", packet 3 yields the frames at 20 and 30.
Frames Feed(H264RtpParser& parser, const TestPackets& packets) {
    Frames frames;
    const auto take = [&] {
        BufferLock lock;
        if (const auto sample = parser.TakeReadySample(); sample && LockSample(*sample, lock))
            frames.emplace_back(TimeOf(*sample), Bytes(lock.Bytes().begin(), lock.Bytes().end()));
    };
    for (const TestPacket& packet : packets) {
        parser.FinishFrameBefore(packet.Parsed());
        take();
        parser.Add(packet.Parsed());
        take();
    }
    return frames;
}

Frames Feed(Vp8RtpParser& parser, const TestPackets& packets) {
    Frames frames;
    for (const TestPacket& packet : packets) {
        parser.Add(packet.Parsed());
        if (const auto frame = parser.TakeReadyFrame())
            frames.emplace_back(frame->timestamp, frame->data);
    }
    return frames;
}

template <class Parser>
void Check(const std::vector<Case>& cases) {
    for (const Case& test : cases) {
        Parser parser;
        parser.packetLossStrategy = test.strategy;
        EXPECT_EQ(Feed(parser, test.packets), test.frames) << test.name;
    }
}

// H.264. A slice whose second byte has its top bit set starts a picture.
const Bytes kSps = Hex("6742001E DA0B13 90");
const Bytes kSpsWithTwoReferences = Hex("6742001E DB0B13 90");
const Bytes kPps = Hex("68CE3880");
// The payload byte is 6, the number of the recovery point message, so a search for that byte alone
// would be misled.
const Bytes kSei = Hex("06 050106 80");
// The first message holds 00 00 01, sent as 00 00 03 01. A reader that counts the inserted 03 as
// payload loses its place and misses the recovery point.
const Bytes kRecoveryPoint = Hex("06 0503 00000301 0601C4 80"); // Behind another message.
const Bytes kIdr = Hex("658801");
const Bytes kIdrRest = Hex("654102");
const Bytes kI = Hex("41B805");
const Bytes kP = Hex("419A03");
const Bytes kPRest = Hex("414104");

Bytes AnnexB(const std::vector<Bytes>& units) {
    Bytes bytes;
    for (const Bytes& unit : units)
        bytes = bytes + Hex("00000001") + unit;
    return bytes;
}

Bytes StapA(const std::vector<Bytes>& units) {
    Bytes bytes{0x78};
    for (const Bytes& unit : units)
        bytes = bytes + Bytes{0, static_cast<std::uint8_t>(unit.size())} + unit;
    return bytes;
}

// The fragments cross the sequence wrap from 65535 to 0 without a loss. Their unit's first byte is
// rebuilt from two headers: 1C gives the top three bits and 81 the low five, which makes 01.
// Timestamps may step back, as from 20 to 2 for a B-frame. Units of the reserved types 0, 30 and
// 31 are left out, but the marker on the last one still ends its frame.
TEST(H264RtpParserTest, FramesEndAtTheMarkerOrTheNextTimestamp) {
    Check<H264RtpParser>({
        {"marker", WaitForKeyFrame, {{1, 10, kIdr}, {2, 10, kIdrRest, kMarker}}, {{10, AnnexB({kIdr, kIdrRest})}}},
        {"no marker",
         WaitForKeyFrame,
         {{1, 10, kIdr}, {2, 20, kP}, {3, 30, kP, kMarker}},
         {{10, AnnexB({kIdr})}, {20, AnnexB({kP})}, {30, AnnexB({kP})}}},
        {"marker on every slice",
         WaitForKeyFrame,
         {{1, 10, kIdr, kMarker}, {2, 10, kIdrRest, kMarker}},
         {{10, AnnexB({kIdr})}, {10, AnnexB({kIdrRest})}}},
        {"no slice yet",
         WaitForKeyFrame,
         {{1, 5, kSps, kMarker}, {2, 6, kSei, kMarker}, {3, 10, kIdr, kMarker}},
         {{10, AnnexB({kSps, kSei, kIdr})}}},
        {"all of a STAP-A",
         WaitForKeyFrame,
         {{1, 10, StapA({kSps, kPps, kSei, kIdr}), kMarker}},
         {{10, AnnexB({kSps, kPps, kSei, kIdr})}}},
        {"fragments of a non-reference slice",
         WaitForKeyFrame,
         {{65535, 10, Hex("1C81")}, {0, 10, Hex("1C01 9A")}, {1, 10, Hex("1C41 BB"), kMarker}},
         {{10, AnnexB({Hex("019ABB")})}}},
        {"B-frame and timestamp wrap",
         WaitForKeyFrame,
         {{1, 0xFFFFFFF0, kIdr, kMarker}, {2, 20, kP, kMarker}, {3, 2, kP, kMarker}},
         {{0xFFFFFFF0, AnnexB({kIdr})}, {20, AnnexB({kP})}, {2, AnnexB({kP})}}},
        {"reserved types in every kind of packet",
         WaitForKeyFrame,
         {{1, 10, StapA({kSps, Hex("0001"), kPps})},
          {2, 10, Hex("7C85 88")},
          {3, 10, Hex("1E01")},
          {4, 10, Hex("7C45 01")},
          {5, 10, Hex("1CDF 01"), kMarker},
          {6, 20, kIdr, kMarker}},
         {{10, AnnexB({kSps, kPps, kIdr})}, {20, AnnexB({kIdr})}}},
    });
}

// DropFrame must lose just the damaged frame, while WaitForKeyFrame also withholds the P picture
// at 20 and resumes at 30. Damage need not be a gap: a fragment without its start or a STAP-A size
// of 9 with one byte left spoils a frame too.
TEST(H264RtpParserTest, NothingBrokenIsPassedOn) {
    const TestPacket next{5, 20, kP, kMarker};
    const TestPacket key{6, 30, Hex("7CC5 8801"), kMarker};
    for (const auto& [name, damage] : std::vector<std::pair<const char*, TestPackets>>{
             {"first fragment lost", {{4, 10, Hex("7C41 BB"), kMarker}}},
             {"middle fragment lost", {{2, 10, Hex("7C81 9A")}, {4, 10, Hex("7C41 BB"), kMarker}}},
             {"last fragment lost", {{2, 10, Hex("7C81 9A")}, {3, 10, Hex("7C01 BB")}}},
             {"last fragment never sent", {{4, 10, Hex("7C81 9A")}}},
             {"first slice lost", {{4, 10, kPRest, kMarker}}},
             {"middle slice lost", {{2, 10, kP}, {4, 10, kPRest, kMarker}}},
             {"last slice lost", {{3, 10, kP}}},
             {"end and start lost", {{1, 9, Hex("7C81 9A")}, {4, 10, Hex("7C41 BB"), kMarker}}},
             {"short fragment", {{4, 10, Hex("7C"), kMarker}}},
             {"overrunning STAP-A", {{4, 10, StapA({kP}) + Hex("0009 41"), kMarker}}},
             {"whole frame lost", {{3, 0, kSei}}},
         }) {
        // The opening picture is numbered just before the damage, so a case with packet 4 alone
        // has no gap and is judged by its content.
        TestPackets packets{{static_cast<std::uint16_t>(damage.front().sequence - 1), 1, kIdr, kMarker}};
        packets.insert(packets.end(), damage.begin(), damage.end());
        packets.insert(packets.end(), {next, key});
        const Bytes idr = AnnexB({kIdr});
        Check<H264RtpParser>({{name, WaitForKeyFrame, packets, {{1, idr}, {30, idr}}},
                              {name, DropFrame, packets, {{1, idr}, {20, AnnexB({kP})}, {30, idr}}}});
    }
}

TEST(H264RtpParserTest, OnlyALostPacketIsALossBeforeTheFirstEntryPoint) {
    const Bytes tail = Hex("7C41 BB");
    const TestPackets mereIPicture{{1, 10, StapA({kSpsWithTwoReferences, kSei, kI}), kMarker}, {2, 20, kP, kMarker}};
    Check<H264RtpParser>({
        {"tail of a frame",
         WaitForKeyFrame,
         {{1, 10, tail}, {2, 10, kPRest, kMarker}, {3, 20, kP, kMarker}},
         {{20, AnnexB({kP})}}},
        {"lost packet", WaitForKeyFrame, {{1, 10, tail, kMarker}, {3, 20, StapA({kRecoveryPoint, kI}), kMarker}}, {}},
        {"mere I picture", WaitForKeyFrame, mereIPicture, {{20, AnnexB({kSpsWithTwoReferences, kP})}}},
        {"mere I picture",
         DropFrame,
         mereIPicture,
         {{10, AnnexB({kSpsWithTwoReferences, kSei, kI})}, {20, AnnexB({kP})}}},
        {"I picture and one reference frame",
         WaitForKeyFrame,
         {{1, 10, StapA({kSps, kI}), kMarker}, {2, 20, tail, kMarker}, {3, 30, kI, kMarker}},
         {{10, AnnexB({kSps, kI})}}},
        {"recovery point",
         WaitForKeyFrame,
         {{1, 10, StapA({kSpsWithTwoReferences, kRecoveryPoint, kI}), kMarker},
          {2, 20, tail, kMarker},
          {3, 30, StapA({kRecoveryPoint, kI}), kMarker}},
         {{10, AnnexB({kSpsWithTwoReferences, kRecoveryPoint, kI})}}},
    });
}

// Packets 65535 and 0 are missing, which starts the wait. The slice at 10 is of an IDR picture but
// not its first, so the wait goes on until 30.
TEST(H264RtpParserTest, WaitEndsOnlyAtTheStartOfAnIdrPictureAndLetsSetsThrough) {
    Check<H264RtpParser>({{"",
                           WaitForKeyFrame,
                           {{65534, 0, kSei},
                            {1, 10, kIdrRest, kMarker},
                            {2, 20, kSps},
                            {3, 20, kSei},
                            {4, 20, kP, kMarker},
                            {5, 30, StapA({kPps, kIdr}), kMarker},
                            {6, 40, kP, kMarker}},
                           {{30, AnnexB({kSps, kPps, kIdr})}, {40, AnnexB({kP})}}}});
}

// Sets given to AddParameterSets stay pending until a frame has carried them out, so the overflow
// and the loss of packet 202 do not use them up. OnFrameRefused makes them pending again and
// starts a wait: the picture at 40 is dropped, 50 repeats the sets and 60 goes without them.
TEST(H264RtpParserTest, DescribedSetsSurviveOverflowLossAndRefusal) {
    const LogWatch log;
    const Bytes secondPps = Hex("68538E20");
    const Bytes whole = AnnexB({kSps, kPps, secondPps, kIdr});
    H264RtpParser parser;
    parser.packetLossStrategy = WaitForKeyFrame;
    ASSERT_TRUE(parser.AddParameterSets({Base64Encode(kSps), Base64Encode(kPps) + "," + Base64Encode(secondPps)}));

    // After the first packet is replaced, 199 units of 3003 bytes remain, 597,597 bytes in all,
    // too many for one frame.
    TestPackets huge(200, {0, 10, kIdrRest + Bytes(3000, 1)});
    huge.front().payload = kIdr;
    huge.back().marker = true;
    Renumber(huge, 1);
    EXPECT_EQ(Feed(parser, huge), Frames());
    EXPECT_TRUE(log.Has("H264RtpParser::AddToFrame", "Frame index out of range. Frame dropped"));

    EXPECT_EQ(Feed(parser, {{201, 20, kIdr}, {203, 30, kIdr, kMarker}}), (Frames{{30, whole}}));
    EXPECT_TRUE(log.Has("H264RtpParser::HandlePacketLost", "Lost a packet from 30"));
    parser.OnFrameRefused();
    EXPECT_EQ(Feed(parser, {{204, 40, kP, kMarker}, {205, 50, kIdr, kMarker}, {207, 60, kIdr, kMarker}}),
              (Frames{{50, whole}, {60, AnnexB({kIdr})}}));
}

// Nothing comes out before the callback returns true, not even the IDR picture at 1. The aggregate
// with the accepted SPS is kept whole, including the SEI in front of it.
TEST(H264RtpParserTest, OnlySpsUnitsAreOfferedUntilOneIsAccepted) {
    H264RtpParser parser;
    std::vector<Bytes> offered;
    parser.spsCallback = [&](ByteSpan unit) { return offered.emplace_back(unit.begin(), unit.end()) == kSps; };
    EXPECT_EQ(Feed(parser, {{1, 1, kIdr, kMarker},
                            {2, 2, StapA({kSei, kPps})},
                            {3, 3, Hex("6742")},
                            {4, 4, StapA({kSei, kSps, kPps})},
                            {5, 4, kSps},
                            {6, 4, kIdr, kMarker}}),
              (Frames{{4, AnnexB({kSei, kSps, kPps, kSps, kIdr})}}));
    EXPECT_THAT(offered, testing::ElementsAre(Hex("6742"), kSps));
}

TEST(H264RtpParserTest, MarkedSlicesStayTogetherWhileTheDecoderIsBehind) {
    const LogWatch log;
    H264RtpParser parser;
    Feed(parser, {{1, 10, kIdr, kMarker}});
    // With true as second argument the marker does not end the frame, so this slice waits and
    // leaves together with packet 3.
    parser.Add(TestPacket{2, 10, kIdrRest, kMarker}.Parsed(), true);
    EXPECT_EQ(Feed(parser, {{3, 10, kIdrRest, kMarker}}), (Frames{{10, AnnexB({kIdrRest, kIdrRest})}}));

    parser.Add(TestPacket{4, 20, kP, kMarker}.Parsed(), true);
    parser.Add(TestPacket{5, 30, kP, kMarker}.Parsed(), true);
    EXPECT_TRUE(log.Has("H264RtpParser::Add", "ReadySample was still valid, overriding it."));
}

TEST(H264RtpParserTest, LatePacketsAreDroppedUntilThe501stAndARestartIsFollowedAtOnce) {
    const LogWatch log;
    H264RtpParser parser;
    TestPackets late(502, {0, 10, kIdr, kMarker});
    Renumber(late, 1);
    Feed(parser, {{5000, 9000, kIdr, kMarker}});
    // Each of the 502 packets is a complete picture, yet one frame comes out, as the others are
    // dropped as late.
    EXPECT_EQ(Feed(parser, late).size(), 1U);
    EXPECT_EQ(log.Count("Reseting last timestamp"), 1);

    RtpPacket restart = TestPacket{7, 5, kIdr, kMarker}.Parsed();
    restart.followsRestart = true;
    EXPECT_TRUE(parser.Add(restart));

    parser.packetLossStrategy = WaitForKeyFrame;
    RtpPacket afterKeepAlive = TestPacket{10, 6, kP, kMarker}.Parsed();
    // Packets 8 and 9 are accounted for as empty. As a loss they would start a wait, and this P
    // picture could not pass.
    afterKeepAlive.emptyPacketsBefore = 2;
    EXPECT_TRUE(parser.Add(afterKeepAlive));
}

// VP8. A frame whose first byte is even is a key frame.

TEST(Vp8RtpParserTest, NoFormOfDescriptorEntersTheFrame) {
    // The byte after 90 or 91 announces optional fields: 80 a picture number of one byte, or two
    // if its top bit is set, 40 one more byte, and 20 and 10 one byte between them. F0 is thus
    // followed by four bytes. Packet 4 has no data, but its marker completes the frame.
    for (const char* extension : {"00", "8011", "808111", "4011", "2011", "1011", "F0 8111 11 11"})
        Check<Vp8RtpParser>({{extension,
                              WaitForKeyFrame,
                              {{1, 10, Hex("90") + Hex(extension) + Hex("AA")},
                               {2, 10, Hex("91") + Hex(extension) + Hex("BB")},
                               {3, 10, Hex("10 CC")},
                               {4, 10, Hex("01"), kMarker}},
                              {{10, Hex("AABBCC")}}}});
}

// A VP8 frame needs its marker even when no number is missing. The frame at 20 starts with 21,
// which is odd, so only DropFrame passes it on.
TEST(Vp8RtpParserTest, NothingBrokenIsPassedOn) {
    const TestPacket first{65535, 0, Hex("10 00"), kMarker};
    for (const auto& [name, damage] : std::vector<std::pair<const char*, TestPackets>>{
             {"first packet lost", {{1, 10, Hex("11 02")}, {2, 10, Hex("01 02"), kMarker}}},
             {"middle packet lost", {{0, 10, Hex("10 01")}, {2, 10, Hex("00 02"), kMarker}}},
             {"last packet lost", {{0, 10, Hex("10 01")}, {1, 10, Hex("00 02")}}},
             {"marker never sent", {{0, 10, Hex("10 01")}, {1, 10, Hex("00 02")}, {2, 10, Hex("00 03")}}},
             {"cut descriptor", {{0, 10, Hex("10 01")}, {1, 10, Hex("80 80 81")}, {2, 10, Hex("00 03"), kMarker}}},
             {"whole frame lost", {}},
         }) {
        TestPackets packets{first};
        packets.insert(packets.end(), damage.begin(), damage.end());
        packets.insert(packets.end(), {{3, 20, Hex("10 21"), kMarker}, {4, 30, Hex("10 30"), kMarker}});
        Check<Vp8RtpParser>({{name, WaitForKeyFrame, packets, {{0, {0x00}}, {30, {0x30}}}},
                             {name, DropFrame, packets, {{0, {0x00}}, {20, {0x21}}, {30, {0x30}}}}});
    }
    Check<Vp8RtpParser>({{"before the first key frame",
                          DropFrame,
                          {{1, 10, Hex("10 01"), kMarker}, {2, 20, Hex("11 00"), kMarker}},
                          {}}});
}

// The size arrives in the second packet, so it can be checked only on the joined frame. Each side
// is little-endian with two scaling bits on top: 00E0 reads as E000, which leaves 2000, or 8192,
// and fits. 0120 reads as 2001, or 8193.
TEST(Vp8RtpParserTest, KeyFrameBeyond8192PixelsASideIsABrokenFrame) {
    const LogWatch log;
    const Bytes head = Hex("100000 9D012A");
    const auto sent = [&](const char* size) -> TestPackets {
        return {{1, 10, Hex("10") + head}, {2, 10, Hex("00") + Hex(size), kMarker}, {3, 20, Hex("10 21"), kMarker}};
    };
    Check<Vp8RtpParser>({
        {"8192, to be scaled", WaitForKeyFrame, sent("00E0 00E0"), {{10, head + Hex("00E0 00E0")}, {20, {0x21}}}},
        {"too wide", WaitForKeyFrame, sent("0120 1000"), {}},
        {"too high", DropFrame, sent("1000 FF3F"), {{20, {0x21}}}},
    });
    EXPECT_EQ(log.Count("Key frame is larger than 8192 pixels a side."), 2);
}

// After the descriptor byte, 170 packets bring 3000 bytes each, 510,000 in all. Another 1999 still
// fit, while 2000 make 512,000 and the frame is dropped, so 2000 - lastSize is the expected frame
// count.
TEST(Vp8RtpParserTest, FrameOf511999BytesFitsAndIsDumpedUnderTheDefaultName) {
    std::filesystem::current_path(ScratchFolder());
    for (const std::size_t lastSize : {1999, 2000}) {
        Vp8RtpParser parser;
        parser.EnableSaveVideoToFile("");
        TestPackets packets(170, {0, 10, Bytes(3001)});
        packets.front().payload[0] = 0x10;
        packets.push_back({0, 10, Bytes(1 + lastSize), kMarker});
        Renumber(packets, 0);
        EXPECT_EQ(Feed(parser, packets).size(), 2000 - lastSize);
        // The parser is still alive here, so the frame must already be in the file. The second
        // parser has to empty what the first one wrote.
        EXPECT_EQ(ReadBytes("videoStreamVp8.bin").size(), lastSize == 1999 ? 511999U : 0U);
    }
}

} // namespace
