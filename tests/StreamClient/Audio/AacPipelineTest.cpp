/*
 * Tests AAC reception at two levels. `Parse` feeds packets to an `AacRtpParser` alone, and a table
 * of handwritten payloads pins down how headers, fragments and losses are treated. The pipeline
 * test sends whole clips, packed by GStreamer and FFmpeg, through a `PipelineDriver` and compares
 * the sound with the clip's own PCM. It uses `Parse` again to count the units in streams that end
 * early.
 */
#include "StreamClient/Audio/AacRtpParser.h"
#include "tests/support/Clip.h"
#include "tests/support/LogWatch.h"
#include "tests/support/PipelineDriver.h"

#include <gmock/gmock.h>

namespace {

using Units = std::vector<Bytes>;

// Uses one parser for all packets, since fragments are joined across them. A packet that completes
// nothing is skipped, and each buffer of a sample counts as one unit.
Units Parse(const MediaDescriptionAudioAAC& description, const TestPackets& packets) {
    AacRtpParser parser(description);
    Units units;
    for (const TestPacket& packet : packets) {
        const RtpPacket parsed = packet.Parsed();
        ComPtr<IMFSample> sample;
        if (!parser.TryParse(&parsed, sample.Put()))
            continue;
        ComPtr<IMFMediaBuffer> buffer;
        BufferLock lock;
        for (std::uint32_t i = 0; sample->GetBufferByIndex(i, buffer.Put()) == S_OK; ++i) {
            lock.Lock(buffer.get());
            units.emplace_back(lock.Bytes().begin(), lock.Bytes().end());
        }
    }
    return units;
}

TEST(AacRtpParserTest, UnitsFollowTheirHeaders) {
    // A header takes 13 + 3 = 16 bits. In the first case 0x0020 announces 32 bits, thus two
    // headers: 0x0008 >> 3 is a size of 1 and 0x0010 >> 3 a size of 2.
    const MediaDescriptionAudioAAC high{.sizeLength = 13, .indexLength = 3, .indexDeltaLength = 3};
    // The first header takes 6 + 4 bits and the second 6 + 1, together 17 or 0x11. The bits 000001
    // 0000 000010 0 give sizes 1 and 2; padding fills the third byte.
    const MediaDescriptionAudioAAC uneven{.sizeLength = 6, .indexLength = 4, .indexDeltaLength = 1};
    // One header of 16 bits with a size of 3, more than either fragment holds.
    const Bytes ofThree = Hex("0010 0018");
    // Fragments join only with the same timestamp and consecutive sequence numbers, where 0
    // follows 65535. Among the lost ones, only packets 5 and 6 fit together; 7 and 9 share a
    // timestamp but lack packet 8.
    for (const auto& [name, description, packets, units] :
         std::vector<std::tuple<const char*, MediaDescriptionAudioAAC, TestPackets, Units>>{
             {"two units", high, {{1, 0, Hex("0020 0008 0010 AA BBCC")}}, {{0xAA}, {0xBB, 0xCC}}},
             {"uneven headers", uneven, {{1, 0, Hex("0011 040200 AA BBCC")}}, {{0xAA}, {0xBB, 0xCC}}},
             {"no sizes", {}, {{1, 0, Hex("000C 0008 AABB")}}, {{0xAA, 0xBB}}},
             {"second unit overruns", high, {{1, 0, Hex("0020 0008 0018 AA BBCC")}}, {{0xAA}}},
             {"no room for a unit", high, {{1, 0, Hex("00")}, {2, 0, Hex("0010 0008")}, {3, 0, Hex("FFFF 00")}}, {}},
             {"fragments", high, {{65535, 5, ofThree + Hex("AABB")}, {0, 5, ofThree + Hex("CC")}}, {Hex("AABBCC")}},
             {"lost fragments",
              high,
              {{1, 5, ofThree + Hex("AABB")},
               {4, 6, ofThree + Hex("CC")},
               {5, 7, ofThree + Hex("11")},
               {6, 7, ofThree + Hex("2233")},
               {7, 8, ofThree + Hex("44")},
               {9, 8, ofThree + Hex("5566")}},
              {Hex("112233")}},
         })
        EXPECT_EQ(Parse(description, packets), units) << name;
}

// `rate` and `channels` must agree with what the FFmpeg expression in `source` generates, as the
// decoded sound is checked against them.
struct AacCase {
    const char* name;
    const char* source;
    int rate;
    int channels;
};

class AacPipelineTest : public testing::TestWithParam<AacCase> {};

TEST_P(AacPipelineTest, MatchesFfmpegWithOneSeveralAndFragmentedUnits) {
    const LogWatch log;
    const Clip clip = Clip::Aac(GetParam().source);
    const auto expected = clip.Pcm();
    const std::size_t units = clip.Frames().size();
    for (const auto& [stream, missing] : {std::pair(clip.PackedByGStreamer("rtpmp4gpay"), false),
                                          {clip.PackedByGStreamer("rtpmp4gpay mtu=100"), false},
                                          {clip.PackedByFfmpeg("-packetsize 100"), true},
                                          {clip.PackedByFfmpeg("-packetsize 1400 -muxdelay 5"), true}}) {
        // FFmpeg never sends the packet that it is still filling when the clip ends.
        std::size_t sent = units;
        if (missing) {
            const MediaDescriptionAudioAAC high{.sizeLength = 13, .indexLength = 3, .indexDeltaLength = 3};
            sent = Parse(high, stream.packets).size();
            // Keeps the test from passing on a nearly empty stream, since the parser itself
            // supplies the expected count.
            ASSERT_GE(sent, units / 2);
        }
        PipelineDriver driver(stream.description);
        driver.Feed(stream.packets);
        ASSERT_TRUE(driver.AwaitSounds(sent)) << driver.sounds.size() << " of " << sent;

        std::vector<std::int16_t> pcm;
        for (const DecodedAudioFrame& sound : driver.sounds) {
            // Computed from all samples so far, so rounding does not add up. At 48000 Hz stereo,
            // 2048 values are 1024 per channel, or 213333 units of 100 ns.
            const std::int64_t time = std::ssize(pcm) / GetParam().channels * 10'000'000 / GetParam().rate;
            ASSERT_EQ(std::tuple(sound.timestamp, sound.samplesPerSecond, sound.numOfChannels, sound.bitsPerSample),
                      std::tuple(time, GetParam().rate, GetParam().channels, 16));
            AppendPcm(pcm, sound.data);
        }
        ASSERT_EQ(pcm.size(), sent * 1024 * GetParam().channels);
        // A stream cut short is compared with the beginning of the clip only.
        EXPECT_LE(MaxDifference(pcm, {expected.begin(), expected.begin() + std::ssize(pcm)}), 2);
    }
    EXPECT_FALSE(log.Has("ERROR")) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Clips, AacPipelineTest,
                         testing::Values(AacCase{"Stereo", "aevalsrc=sin(2000*t)/2|sin(9000*t*t)/3:s=48000", 48000, 2},
                                         AacCase{"Mono", "sine=r=22050", 22050, 1},
                                         AacCase{"FiftyUnitsOfSilenceInAPacket", "anullsrc=r=44100", 44100, 2}),
                         [](const auto& test) { return test.param.name; });

} // namespace
