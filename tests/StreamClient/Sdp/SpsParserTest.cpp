/*
 * Checks that the picture size is read correctly from H.264 sequence parameter sets, that unusable
 * sets are refused, and that Base64 converts both ways. Sets from real encodings cover the usual
 * layouts. Sets written bit by bit reach fields that such encodings seldom use, and broken values.
 */
#include "StreamClient/Sdp/SpsParser.h"

#include "StreamClient/Sdp/Base64.h"
#include "StreamClient/Sdp/SDP.h"
#include "tests/support/Clip.h"

#include <gtest/gtest.h>

namespace {

/// From '0' and '1'; anything else is skipped.
Bytes Bits(std::string_view text) {
    Bytes bytes;
    int count = 0;
    for (const char bit : text) {
        if (bit != '0' && bit != '1')
            continue;
        // A byte is begun for every eighth bit and filled from the top, so "101" gives 0xA0. Bits
        // left over at the end stay zero.
        if (count % 8 == 0)
            bytes.push_back(0);
        bytes.back() |= static_cast<std::uint8_t>((bit - '0') << (7 - count++ % 8));
    }
    return bytes;
}

std::pair<int, int> SizeOf(ByteSpan sps) {
    // A refused set makes value() throw, which fails the test.
    const SequenceParameters sequence = SpsParser::Parse(sps).value();
    return {sequence.width, sequence.height};
}

TEST(SpsParserTest, ReadsTheSizeFromRealEncoders) {
    // None of these heights but 720 is a multiple of 16, so the others come out right only if the
    // cropping is applied.
    for (const auto& [options, width, height] : {std::tuple("-profile:v baseline", 1280, 720),
                                                 {"-profile:v high", 1920, 1080},
                                                 {"-flags +ildct", 722, 484},
                                                 {"-x264-params cqm=jvt", 18, 2}}) {
        const Clip clip = Clip::H264(options, 1, std::to_string(width) + "x" + std::to_string(height));
        const auto sets = SDP::Parse(clip.PackedByFfmpeg().description).h264.spropParameterSets;
        EXPECT_EQ(SizeOf(Base64Decode(sets.sps)), std::pair(width, height)) << options;
        EXPECT_FALSE(SpsParser::HasBrokenScalingLists(Base64Decode(sets.pps))) << options;
    }
}

TEST(SpsParserTest, WalksTheRareFields) {
    const Bytes baseline = Hex("67 42 00 1E");
    // Numbers are in Exp-Golomb code: 0001011 is 10, stored as one less than the 11 macroblocks,
    // which makes 176 pixels.
    const std::string size = " 010 0 0001011 0001001 1 1 0"; // One reference, 11 x 9 macroblocks, no cropping.
    // In the second set the scale starts at 8; -1 makes it 7 and -7 makes it 0, after which no
    // more deltas of that list follow. The seven zeros after it mark the other lists as absent.
    for (const Bytes& sps :
         {baseline + Bits("1 1 010 0 011 00100 011 010 00101" + size), // Picture order type 1, two offsets.
          Hex("67 64 00 1E") + Bits("1 010 1 1 0 1 1 011 0001111 0000000 1 011" + size), // A list: -1, then -7 ends it.
          Hex("67 42 00 00 03") + Bits("1 1 011" + size)}) // An emulation-prevention byte.
        EXPECT_EQ(SizeOf(sps), std::pair(176, 144));
}

TEST(SpsParserTest, UnusableSetsAreReported) {
    const Bytes head = Hex("67 42 00 1E");
    // In order: nothing at all, an end before the height, a number whose zeros never stop, and the
    // NAL type of a PPS. In the last set, 8 cropping units of two pixels use up all 16 columns.
    for (const Bytes& sps : {Bytes(), head + Bits("1 1 011 010 0 0001011 0"), head + Bytes(40),
                             Hex("68 42 00 1E") + Bits("1 1 011 010 0 1 1 1 1 0"),
                             head + Bits("1 1 011 010 0 0000000001000000001 1 1 1 0"), // 8208 wide.
                             head + Bits("1 1 011 010 0 1 1 1 1 1 0001001 1 1 1")})    // Cropped to nothing.
        EXPECT_FALSE(SpsParser::Parse(sps));
    // The last code is a delta of -255, outside the permitted -128 to 127.
    EXPECT_TRUE(SpsParser::HasBrokenScalingLists(Hex("68") + Bits("11 00 1 11 000 111 000 1 1 1 00000000111111111")));
}

TEST(Base64Test, RoundTripsThePublishedVectorsAndStopsAtAForeignCharacter) {
    const Bytes plain = Hex("666F6F626172");
    std::ptrdiff_t length = 0;
    // Text number n encodes the first n bytes, which is why the length grows by one each round.
    for (const std::string text : {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"}) {
        const Bytes bytes(plain.begin(), plain.begin() + length++);
        EXPECT_EQ(Base64Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes);
        // Padding may be missing, and the comma ends the decoding: "Zg,Zm9v" gives only the byte
        // 0x66.
        EXPECT_EQ(Base64Decode(text.substr(0, text.find('=')) + ",Zm9v"), bytes);
    }
}

} // namespace
