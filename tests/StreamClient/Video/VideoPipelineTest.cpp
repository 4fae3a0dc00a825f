/*
 * Sends recorded RTP packets through the video path, from reassembly to the finished picture, and
 * compares the result with ffmpeg or with an undisturbed run of the same stream. Clips are encoded
 * and packed first, then altered by helpers that move markers, join streams, drop packets or
 * insert garbage, and at last fed to a driver that collects the pictures. Comparison with ffmpeg
 * allows for rounding; between two runs, pictures with the same timestamp must be equal to the
 * byte. The rule behind most cases is that a picture may be missing after a loss but never wrong.
 */
#include "StreamClient/Sdp/Base64.h"
#include "StreamClient/Sdp/SDP.h"
#include "tests/support/Clip.h"
#include "tests/support/LogWatch.h"
#include "tests/support/PipelineDriver.h"

#include <gmock/gmock.h>

#include <numeric>
#include <set>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The largest difference allowed in one colour byte, since the two conversions to RGB may round
// differently.
constexpr int kRounding = 4;

bool IsVp8(const RtpStream& stream) {
    // The slash belongs to the rtpmap line, as in "VP8/90000".
    return stream.description.find("VP8/") != std::string::npos;
}

/// Marks the end of every slice, as some cameras do, or nothing at all.
RtpStream Remarked(RtpStream stream, bool everySlice) {
    for (TestPacket& packet : stream.packets)
        packet.marker = everySlice && ((packet.payload[0] & 0x1F) != 28 || (packet.payload[1] & 0x40));
    return stream;
}

/// One stream after the other, as from one sender.
RtpStream Joined(RtpStream first, const RtpStream& second) {
    // The second stream begins 30000 ticks after the last frame of the first, a third of a second
    // at 90 kHz. Unsigned arithmetic gives the right shift even if it wraps.
    const std::uint32_t shift = first.packets.back().timestamp + 30000 - second.packets.front().timestamp;
    for (TestPacket packet : second.packets) {
        packet.timestamp += shift;
        first.packets.push_back(packet);
    }
    // Without consecutive numbers the seam would look like packet loss.
    Renumber(first.packets, first.packets.front().sequence);
    return first;
}

/// The pictures of an undisturbed run, once `count` are out.
std::vector<Picture> Play(const RtpStream& stream, std::size_t count, int width = kWidth, int height = kHeight) {
    // Too few pictures raise an exception, so callers may index up to the count they asked for.
    PipelineDriver driver(stream.description, width, height);
    driver.Feed(stream.packets);
    if (!driver.AwaitPictures(count))
        throw std::runtime_error("Only " + std::to_string(driver.pictures.size()) + " pictures came");
    return driver.pictures;
}

/// `heldBack` pictures wait for more of the stream: those being reordered, and the last one without a marker.
void ExpectSameAsFfmpeg(const Clip& clip, const RtpStream& stream, std::size_t heldBack = 0, int width = kWidth,
                        int height = kHeight) {
    const auto expected = clip.Pictures(width, height);
    // Pictures held back are not waited for, but those that do come are compared as well.
    const auto pictures = Play(stream, expected.size() - heldBack, width, height);
    ASSERT_LE(pictures.size(), expected.size());
    for (std::size_t i = 0; i < pictures.size(); ++i)
        ASSERT_LE(MaxDifference(pictures[i].pixels, expected[i]), kRounding) << "picture " << i;
}

// Passes when pictures are missing from the first list, but not when one is altered or has a
// timestamp unknown to the second. With the arguments swapped it proves that nothing is missing.
void ExpectAllAmong(const std::vector<Picture>& pictures, const std::vector<Picture>& clean) {
    for (const Picture& picture : pictures) {
        const auto twin = std::ranges::find(clean, picture.timestamp, &Picture::timestamp);
        ASSERT_TRUE(twin != clean.end() && twin->pixels == picture.pixels) << "at " << picture.timestamp;
    }
}

struct H264Case {
    const char* name;
    const char* options;
    // How many pictures the decoder still keeps for reordering when the stream ends.
    std::size_t reordered = 0;
};

class H264PipelineTest : public testing::TestWithParam<H264Case> {};

TEST_P(H264PipelineTest, MatchesFfmpegFromEveryKindOfSender) {
    const Clip clip = Clip::H264(GetParam().options);
    const std::size_t reordered = GetParam().reordered;
    const RtpStream describedOnly = clip.PackedByFfmpeg();
    ExpectSameAsFfmpeg(clip, describedOnly, reordered);
    ExpectSameAsFfmpeg(clip, Remarked(describedOnly, true), reordered);
    // Without markers a frame ends only when a packet with another timestamp arrives. Nothing
    // follows the last frame, so one picture more is held back.
    ExpectSameAsFfmpeg(clip, Remarked(describedOnly, false), reordered + 1);
    // Here the parameter sets travel in the stream before each key frame and are removed from the
    // description, so the pictures depend on those sent in band. The second payloader also puts
    // several NAL units into one packet.
    for (const char* payloader :
         {"rtph264pay config-interval=-1", "rtph264pay config-interval=-1 aggregate-mode=max-stap"})
        ExpectSameAsFfmpeg(clip, clip.PackedByGStreamer(payloader).WithoutSprop(), reordered);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, H264PipelineTest,
    testing::Values(H264Case{"Moving", "-profile:v baseline"}, H264Case{"StillScene", "-vf loop=-1:1"},
                    H264Case{"FourSlices", "-slices 4 -aud 1"}, H264Case{"BFrames", "-bf 3 -b_strategy 0 -slices 2", 2},
                    H264Case{"Interlaced", "-flags +ildct -slices 2"}, H264Case{"Bt709", "-colorspace bt709"},
                    H264Case{"FullRange", "-color_range pc"},
                    H264Case{"FullRangeBt709", "-colorspace bt709 -color_range pc"}),
    [](const auto& test) { return test.param.name; });

// Joins a running stream at a given picture and names the first picture that may be shown.
// Pictures that refer to something sent before the joining must stay hidden, even where the
// decoder would deliver them.
TEST(H264StreamTest, PlaysFromTheFirstPointAfterJoiningFromWhichDecodingIsRight) {
    struct Case {
        std::string options;
        std::size_t joinedAt;
        std::size_t firstShown;
    };
    // Inverting the picture from number 10 on forces a scene cut there. It comes too soon after
    // the start for a key frame, so an ordinary intra picture is coded; the next key frame is
    // number 40.
    const std::string sceneCutAt10 = R"(-vf "negate=enable='gte(n,10)'" -sc_threshold 40 -g 40 -keyint_min 20 )";
    const std::string intraRefresh = "-g 16 -x264-params intra-refresh=1"; // A round takes 16 pictures.
    // With two references, pictures after the cut may still reach behind it, so only 40 is
    // certain; with one they cannot, and 11 is right. A refresh round from 16 is complete at 31.
    // Joining at 32 has to wait for the round from 48 to 63. In an open group, the pictures shown
    // before the intra picture at 20 need the previous group and are left out.
    for (const auto& [options, joinedAt, firstShown] : std::vector<Case>{
             {sceneCutAt10 + "-refs 2", 3, 40},
             {sceneCutAt10 + "-refs 1", 3, 11},
             {intraRefresh, 3, 31},
             {intraRefresh, 32, 63}, // With a `frame_num` of 0 the decoder cannot begin at this one.
             {"-g 20 -bf 3 -b_strategy 0 -refs 3 -x264-params open-gop=1", 3, 20},
             {"-g 20 -bf 3 -b_strategy 0 -refs 3 -x264-params open-gop=1", 20, 20},
         }) {
        SCOPED_TRACE(options + ", joined at " + std::to_string(joinedAt));
        // Small packets spread a frame over several, so that the rest of a frame can be cut off
        // below.
        const RtpStream whole = Clip::H264(options, 70).PackedByFfmpeg("-packetsize 300");
        // Two of the 70 pictures may stay in the decoder for reordering, so only the first 68 are
        // used.
        const auto clean = Play(whole, 68);
        const auto start = std::ranges::find(whole.packets, clean[joinedAt].timestamp, &TestPacket::timestamp);
        for (const int tail : {0, 1}) { // The last packet of the frame before.
            // A stray last packet of the preceding frame must not change where the pictures begin.
            const auto pictures = Play({whole.description, {start - tail, whole.packets.end()}}, 68 - firstShown);
            EXPECT_EQ(pictures.front().timestamp, clean[firstShown].timestamp);
            // The lists are swapped here: every picture from the first one shown must have come,
            // and come unchanged.
            ExpectAllAmong({clean.begin() + std::ptrdiff_t(firstShown), clean.begin() + 68}, pictures);
        }
    }
}

TEST(H264StreamTest, NewestParameterSetsWinWhateverElseIsSent) {
    // The second clip has another PPS, and is sent without its SPS.
    const RtpStream first = Clip::H264("-coder 1", 10).PackedByFfmpeg();
    RtpStream second = Clip::H264("-coder 0", 10).PackedByFfmpeg();
    const auto expected = Play(second, 10);
    const std::uint32_t timestamp = second.packets.front().timestamp;
    // The new PPS comes just before the frames that need it. The packet after it has NAL type 30,
    // which the RTP format for H.264 leaves undefined, and must not disturb anything. The sequence
    // numbers of 0 are replaced when the streams are joined.
    second.packets.insert(second.packets.begin(),
                          {{0, timestamp, Base64Decode(SDP::Parse(second.description).h264.spropParameterSets.pps)},
                           {0, timestamp, Hex("1E01")}});

    const auto pictures = Play(Joined(first, second), 20);
    // Only pixels are compared, as joining has shifted the timestamps.
    EXPECT_TRUE(std::ranges::equal(std::span(pictures).last(10), expected, {}, &Picture::pixels, &Picture::pixels));
}

TEST(H264StreamTest, FormatThatCannotBeShownIsReportedOnce) {
    // The sets are repeated in the stream, yet the message may appear only once. Grey has no
    // colour planes but can be shown, so it gives pictures and no message.
    for (const auto& [format, reports] : {std::pair("yuv420p10le", 1), {"yuv422p", 1}, {"gray", 0}}) {
        const LogWatch log;
        const RtpStream stream =
            Clip::H264(std::string("-x264-params repeat-headers=1 -pix_fmt ") + format, 21).PackedByFfmpeg();
        PipelineDriver driver(stream.description, kWidth, kHeight);
        driver.Feed(stream.packets);
        driver.Settle();
        EXPECT_EQ(driver.pictures.empty(), reports == 1) << format;
        EXPECT_EQ(log.Count("the H.264 stream is not 8-bit 4:2:0"), reports) << format;
    }
}

TEST(Vp8PipelineTest, MatchesFfmpegFromEveryKindOfSender) {
    const Clip clip = Clip::Vp8("-slices 8");
    ExpectSameAsFfmpeg(clip, clip.PackedByFfmpeg());
    // The modes change the length of the header before the VP8 data: no picture number, one of one
    // byte or one of two.
    for (const std::string mode : {"none", "7-bit", "15-bit"})
        ExpectSameAsFfmpeg(clip, clip.PackedByGStreamer("rtpvp8pay mtu=300 picture-id-mode=" + mode));
}

TEST(Vp8PipelineTest, OddSizeComesOutRight) {
    // With odd sides the colour planes round up, here to 81 x 61. The output has the size of the
    // clip, so scaling cannot hide a wrong row or column.
    const Clip clip = Clip::Vp8("-vf crop=2:2,scale=161:121:flags=neighbor,format=gray", 3);
    ExpectSameAsFfmpeg(clip, clip.PackedByFfmpeg(), 0, 161, 121);
}

class VideoPipelineTest : public testing::TestWithParam<std::string> {
protected:
    /// Parameter sets are in the description, and with `inBand` also in front of every key frame.
    static RtpStream Stream(int pictures = 30, const std::string& size = "320x240", bool inBand = false) {
        // The last argument has no effect for VP8, which has no parameter sets.
        if (GetParam() == "Vp8")
            return Clip::Vp8("", pictures, size).PackedByFfmpeg("-packetsize 500");
        const std::string options = GetParam() == "H264" ? "" : "-bf 2 -b_strategy 0 -slices 4";
        const RtpStream stream = Clip::H264(options + (inBand ? " -x264-params repeat-headers=1" : ""), pictures, size)
                                     .PackedByFfmpeg("-packetsize 500");
        // The third kind of stream combines a marker on every slice with reordering, so neither
        // the marker nor the order of arrival can be relied on for frames.
        return GetParam() == "H264" ? stream : Remarked(stream, true);
    }

    // B-frames keep two pictures waiting at the end, which lowers the counts that the tests can
    // ask for.
    static std::size_t Reordered() { return GetParam().ends_with("BFrames") ? 2 : 0; }

    LogWatch log;
};

INSTANTIATE_TEST_SUITE_P(Codecs, VideoPipelineTest, testing::Values("H264", "H264MarkedSlicesAndBFrames", "Vp8"),
                         [](const auto& test) { return test.param; });

TEST_P(VideoPipelineTest, BadNetworkNeverShowsADamagedPictureAndEveryWholeGroupArrives) {
    const RtpStream lossy = Stream(80);
    // Ten pictures without losses follow, so the last one is certain to arrive and can be waited
    // for.
    const RtpStream stream = Joined(lossy, Stream(10));
    const auto clean = Play(stream, 90 - Reordered());

    for (const unsigned seed : {1, 2, 3, 4, 5, 6}) {
        // Fixed seeds make every run repeat the same losses. The rate rises from 0.4 to 2.4
        // percent.
        std::mt19937 random(seed);
        TestPackets packets = Impair(lossy.packets, 0.004 * seed, random);
        packets.insert(packets.end(), stream.packets.begin() + std::ssize(lossy.packets), stream.packets.end());
        PipelineDriver driver(stream.description, kWidth, kHeight);
        driver.Feed(packets);
        ASSERT_TRUE(driver.AwaitPictureAt(static_cast<std::uint32_t>(clean.back().timestamp)));
        ExpectAllAmong(driver.pictures, clean);

        // Timestamps of frames that lost at least one packet. Packets that merely came late or
        // twice are still found by their number and do not count.
        std::set<std::int64_t> hit;
        for (const TestPacket& sent : lossy.packets) {
            if (std::ranges::count(packets, sent.sequence, &TestPacket::sequence) == 0)
                hit.insert(sent.timestamp);
        }
        // A group of pictures without a loss plays from its key frame. Its last ones may still be waiting for
        // their turn when a broken key frame follows.
        for (auto group = clean.begin(); clean.end() - group >= 10; group += 10) {
            if (std::any_of(group, group + 10, [&](const Picture& one) { return hit.contains(one.timestamp); }))
                continue;
            // Exactly one of each, so a picture shown twice fails as well.
            for (const Picture& picture : std::span(group, 10 - Reordered()))
                EXPECT_EQ(std::ranges::count(driver.pictures, picture.timestamp, &Picture::timestamp), 1) << seed;
        }
    }
}

TEST_P(VideoPipelineTest, JoiningBetweenKeyFramesShowsNothingBeforeTheNext) {
    RtpStream stream = Stream(20);
    const auto clean = Play(stream, 20 - Reordered());
    // Everything before picture 3 is cut off, so the stream starts amid a group whose key frame
    // was never received. Key frames come every ten pictures, which makes number 10 the first to
    // be shown.
    stream.packets.erase(stream.packets.begin(),
                         std::ranges::find(stream.packets, clean[3].timestamp, &TestPacket::timestamp));
    const auto pictures = Play(stream, 10 - Reordered());
    EXPECT_EQ(pictures.front().timestamp, clean[10].timestamp);
    ExpectAllAmong(pictures, clean);
}

TEST_P(VideoPipelineTest, StreamThatRepeatsItsSetsGivesRightPicturesAfterGarbage) {
    const RtpStream before = Stream(10, "320x240", true);
    const RtpStream stream = Joined(before, before);
    const auto clean = Play(stream, 20 - Reordered());

    std::mt19937 random(7);
    TestPackets packets = stream.packets;
    for (int i = 0; i < 3000; ++i) {
        Bytes payload = RandomBytes(1 + random() % 60, random);
        // Every second payload has bits 0x80 and 0x10 cleared. For H.264 this gives a valid header
        // with a type below 16, so the garbage gets further than packets that are refused at once.
        payload[0] &= i % 2 ? 0xFF : 0x6F;
        // Each packet goes in front of those inserted before it, so they are sent in reverse.
        // Three share a timestamp, and the one with the marker is thus the last of its frame: 2,
        // 1, then 0.
        packets.insert(packets.begin() + std::ssize(before.packets),
                       {0, static_cast<std::uint32_t>(0x40000000 + i / 3), payload, i % 3 == 0});
    }
    // Consecutive numbers make the garbage look like a stream without loss, so it has to be
    // recognised by its content.
    Renumber(packets, 0);

    // Codec libraries may write their complaints directly to stderr. None of that may get through.
    testing::internal::CaptureStderr();
    PipelineDriver driver(stream.description, kWidth, kHeight);
    driver.Feed(packets);
    EXPECT_TRUE(driver.AwaitPictureAt(static_cast<std::uint32_t>(clean.back().timestamp)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // All ten pictures after the garbage must be right. What was shown in between is not judged.
    ExpectAllAmong({clean.begin() + 10, clean.end()}, driver.pictures);
}

TEST_P(VideoPipelineTest, SizeChangeLosesAndDamagesNothing) {
    const RtpStream large = Stream(6, "320x240", true);
    const RtpStream small = Stream(6, "176x144", true);
    const RtpStream stream = Joined(Joined(large, small), large);
    // Each size is played twice in a row, so that the first six pictures are pushed out even when
    // two are held for reordering. Further ones are cut off.
    auto expected = Play(Joined(large, large), 6);
    const auto smallPictures = Play(Joined(small, small), 6);
    expected.resize(6);
    expected.insert(expected.end(), smallPictures.begin(), smallPictures.begin() + 6);

    PipelineDriver driver(stream.description, kWidth, kHeight);
    driver.Feed(stream.packets);
    ASSERT_TRUE(driver.AwaitPictures(18 - Reordered()));
    // The expected list holds six large pictures and six small ones. The stream ends with the
    // large ones again, so picture 12 is compared with number 0.
    for (std::size_t i = 0; i < driver.pictures.size(); ++i)
        EXPECT_TRUE(driver.pictures[i].pixels == expected[i % 12].pixels) << "picture " << i;
}

TEST_P(VideoPipelineTest, PicturesWaitForAnOutputSizeAndARefusedOneChangesNothing) {
    const RtpStream first = Stream(10);
    const RtpStream stream = Joined(first, first);
    const auto middle = stream.packets.begin() + std::ssize(first.packets);
    PipelineDriver driver(stream.description);
    driver.Feed({stream.packets.begin(), middle});
    // The first half has to be through before a size is set, or its pictures could still come out.
    driver.Settle();
    EXPECT_THAT(driver.pictures, testing::IsEmpty());
    // Ten frames without an output size are reported a single time.
    EXPECT_EQ(log.Count("No video output resolution is set."), 1);

    EXPECT_EQ(driver.Video().SetVideoOutputResolution(33, 17), ErrorCode::Success);
    // One column above 8192 is refused. The last picture below still has 33 x 17 x 3 = 1683 bytes,
    // without padding at the end of its rows.
    EXPECT_EQ(driver.Video().SetVideoOutputResolution(8193, 17), ErrorCode::MediaTypeFailed);
    driver.Feed({middle, stream.packets.end()});
    ASSERT_TRUE(driver.AwaitPictures(10 - Reordered()));
    EXPECT_EQ(driver.pictures.back().pixels.size(), 33U * 17 * 3);
}

TEST_P(VideoPipelineTest, FrameRefusedByTheFullRingIsALoss) {
    const RtpStream stream = Stream(60);
    const auto clean = Play(stream, 60 - Reordered());
    // Feeding breaks off at picture 35, in the middle of a group, so the pictures that follow
    // depend on frames the ring has refused.
    const auto resume = std::ranges::find(stream.packets, clean[35].timestamp, &TestPacket::timestamp);

    PipelineDriver driver(stream.description, kWidth, kHeight);
    driver.Video().Stop(); // Nothing takes from the ring now.
    for (const TestPacket& packet : std::span(stream.packets.begin(), resume)) {
        RtpPacketPtr pooled = RtpPacketPool::Get();
        *pooled = packet.Parsed();
        driver.Video().HandleRtpPacket(std::move(pooled));
    }
    // About 35 frames were offered and the ring holds 20; the others were turned away.
    EXPECT_EQ(driver.Video().Backlog(), 20U);
    driver.Video().Start();
    // The ring is emptied before more is fed, otherwise the next frames would be refused too.
    driver.Settle();
    driver.Feed({resume, stream.packets.end()});
    ASSERT_TRUE(driver.AwaitPictureAt(static_cast<std::uint32_t>(clean.back().timestamp)));
    ExpectAllAmong(driver.pictures, clean);
    // The gap may cost the pictures up to the next key frame, number 40, but none after it.
    ExpectAllAmong({clean.begin() + 40, clean.end()}, driver.pictures);
}

TEST(VideoDumpTest, HoldsTheStreamWhenStopReturns) {
    for (const Clip& clip : {Clip::H264("", 10), Clip::Vp8("", 10)}) {
        const RtpStream stream = clip.PackedByFfmpeg();
        const auto dump = NewScratchFile(".h264");
        PipelineDriver driver(stream.description, kWidth, kHeight, dump);
        driver.Feed(stream.packets);
        // Nothing waits for pictures here, so Stop itself has to see to it that all frames fed so
        // far are in the file.
        driver.Video().Stop();
        if (IsVp8(stream)) {
            const auto frames = clip.Frames();
            // A VP8 dump is the bare frames one after another, which can be compared byte for
            // byte. For H.264 the dump is decoded instead and its pictures are compared.
            EXPECT_TRUE(ReadBytes(dump) == std::accumulate(frames.begin(), frames.end(), Bytes(), operator+));
        } else {
            EXPECT_TRUE(Clip(dump).Pictures(kWidth, kHeight) == clip.Pictures(kWidth, kHeight));
        }
    }
}

} // namespace
