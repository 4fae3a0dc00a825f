/*
 * Plays live streams from a server process through the complete client and judges the pictures,
 * sounds, state changes and log lines that come out. Each test gets its own server and host; the
 * host's callbacks receive the media while the test waits for counts to be reached. The cases go
 * from a single playback through pausing, resizing, dumping and reconnecting to many clients at
 * once. Values that callbacks share with a waiting test are atomic, or are read only after the
 * client has been stopped.
 */
#include "tests/support/Clip.h"
#include "tests/support/LogWatch.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestHost.h"

#include <gmock/gmock.h>

#include <thread>

// The whole client, against GStreamer's RTSP server.

namespace {

using enum StreamClientStatus;
using enum ErrorCode;
using testing::ElementsAre;

// Pixels are three bytes in the order blue, green, red, with no padding between rows and the top
// row first.
Bytes PixelAt(ByteSpan picture, int width, int x, int y) {
    const ByteSpan pixel = picture.subspan(3UL * (y * width + x), 3);
    return {pixel.begin(), pixel.end()};
}

class RealServerTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the client goes before its server, and the log is
    // watched until both are gone.
    LogWatch log;
    ServerProcess server;
    TestHost host;
};

class RealStreamTest : public RealServerTest, public testing::WithParamInterface<std::string> {};
// Test names may not contain a slash, so the path cannot serve as one.
INSTANTIATE_TEST_SUITE_P(Codecs, RealStreamTest, testing::Values("cam/1", "cam/vp8"),
                         [](const auto& test) { return test.index == 0 ? "H264" : "Vp8"; });

TEST_P(RealStreamTest, PlaysUprightColourBarsAndATone) {
    host.onPicture = [](ByteSpan picture) {
        // The size has to be right before single pixels are read, as reading past the end of a
        // span is undefined.
        ASSERT_EQ(picture.size(), 160U * 120 * 3);
        EXPECT_LE(MaxDifference(PixelAt(picture, 160, 34, 20), Bytes{0, 255, 255}), 16); // Yellow,
        EXPECT_LE(MaxDifference(PixelAt(picture, 160, 126, 20), Bytes{0, 0, 255}), 16);  // red,
        EXPECT_LE(MaxDifference(PixelAt(picture, 160, 94, 110), Bytes{0, 0, 0}), 16);    // and black at the foot.
    };
    std::vector<std::int16_t> pcm;
    host.onSound = [&pcm](ByteSpan block, std::int64_t timestamp, int rate, int channels, int bits) {
        // Times are in units of 100 ns. A second has 96000 values in two channels, and 10000000 /
        // 96000 is 625 / 6. A block must therefore start exactly where the ones before it end:
        // after 2048 values, at 213333.
        EXPECT_EQ(std::tuple(timestamp, rate, channels, bits), std::tuple(std::ssize(pcm) * 625 / 6, 48000, 2, 16));
        AppendPcm(pcm, block);
    };
    ASSERT_TRUE(host.Play(server.Port(), GetParam()));
    // With the usual 1024 samples of an AAC frame, 55 blocks hold 56320 samples per channel, more
    // than the 48000 that are examined below.
    EXPECT_TRUE(host.AwaitSounds(55) && host.AwaitPictures(40));
    // The reason given here must turn up in both of the last two state changes. After the stop,
    // pcm can be read without a lock.
    host->Stop(InvalidArgument);

    int rises = 0; // In the last second, on the left.
    // Steps of two stay on the left channel. Each change from negative to non-negative is one
    // period, so a second of a 440 Hz tone has 440.
    for (std::size_t i = pcm.size() - 96000; i < pcm.size(); i += 2)
        rises += pcm[i - 2] < 0 && pcm[i] >= 0;
    EXPECT_NEAR(rises, 440, 2);
    EXPECT_THAT(host.Changes(), ElementsAre(StateChange{Disconnected, Ready}, StateChange{Ready, Connecting},
                                            StateChange{Connecting, Connected}, StateChange{Connected, Playing},
                                            StateChange{Playing, Disconnecting, InvalidArgument},
                                            StateChange{Disconnecting, Disconnected, InvalidArgument}));
    EXPECT_TRUE(log.Has("VideoControl::Stop", "Clearing decoded video frame buffer"));
    EXPECT_TRUE(log.Has("Core::StreamClient::Stop", "Stop."));
}

TEST_F(RealServerTest, EitherMediumPlaysAloneOnOneClient) {
    // The last two arguments choose sound and picture, in that order.
    ASSERT_TRUE(host.Play(server.Port(), "cam/1", false, true));
    EXPECT_TRUE(host.AwaitPictures(20));
    host->Stop(Success);
    EXPECT_EQ(host.sounds, 0);

    // Set back only after the stop, so that pictures of the first playback are not counted against
    // the second.
    host.pictures = 0;
    ASSERT_TRUE(host.Play(server.Port(), "cam/1", true, false));
    EXPECT_TRUE(host.AwaitSounds(20));
    EXPECT_EQ(host.pictures, 0);
}

TEST_F(RealServerTest, PauseRepeatsTheLastPictureAndPlayResumes) {
    std::atomic<int> different = 0;
    // Counts only pictures that differ from the one before; the first differs from the empty start
    // value. Repeats during a pause leave the count alone.
    host.onPicture = [&different, last = Bytes()](ByteSpan picture) mutable {
        different += !std::ranges::equal(picture, last);
        last.assign(picture.begin(), picture.end());
    };
    ASSERT_TRUE(host.Play(server.Port()) && host.AwaitPictures(5));
    ASSERT_EQ(host->Pause(true, true), Success);
    // New pictures and sounds may still be on their way when Pause returns, so the test waits for
    // both to cease.
    EXPECT_TRUE(FallsQuiet([&] { return different + host.sounds; }));
    EXPECT_TRUE(host.AwaitPictures(2));

    ASSERT_EQ(host->Play(true, true), Success);
    // The count to compare with is taken once sound is back, and more than ten new pictures have
    // to follow it.
    EXPECT_TRUE(host.AwaitSounds(10) && WaitFor([&, before = different.load()] { return different > before + 10; }));
    host->Stop(Success);
}

TEST_F(RealServerTest, SizeChangesWhilePlayingAndOutlastsARefusalAndAReconnection) {
    std::atomic<std::size_t> length = 0;
    host.onPicture = [&length](ByteSpan picture) { length = picture.size(); };
    ASSERT_TRUE(host.Play(server.Port()) && host.AwaitPictures(1));
    // An odd width shows that rows are packed without padding: 641 x 33 x 3 is 63459 bytes.
    EXPECT_EQ(host->SetVideoOutputResolution(641, 33), Success);
    // A width of 0 is refused, and the size set before stays in force.
    EXPECT_EQ(host->SetVideoOutputResolution(0, 33), MediaTypeFailed);
    EXPECT_TRUE(WaitFor([&] { return length == 641UL * 33 * 3; }));

    host->Stop(Success);
    // Cleared so that the length left by the first playback cannot pass for a result of the
    // second, which uses another codec and is given no size.
    length = 0;
    ASSERT_TRUE(host.Play(server.Port(), "cam/vp8"));
    EXPECT_TRUE(WaitFor([&] { return length == 641UL * 33 * 3; }));
    host->Stop(Success);
}

TEST_F(RealServerTest, DumpFileHoldsWhatWasPlayed) {
    const auto dump = NewScratchFile(".h264");
    host->Setup(false, true);
    ASSERT_EQ(host->Connect("127.0.0.1", server.Port(), "cam/1", true, dump), Success);
    ASSERT_EQ(host->Play(true, true), Success);
    ASSERT_TRUE(WaitFor([&] { return log.Has("[CLIENT] Rate: "); })); // Sixty frames have been delivered.
    // The dump is read only after the stop, when the client no longer writes to it.
    host->Stop(Success);
    EXPECT_GE(Clip(dump).Pictures(320, 240).size(), 50U);
}

TEST_F(RealServerTest, SixteenClientsPlayAtOnceAndOneStopsWithoutDisturbingTheRest) {
    std::array<TestHost, 15> others;
    {
        // The threads are joined at the end of this block, so all the others have started before
        // one client is taken away.
        std::vector<std::jthread> starters;
        starters.reserve(others.size());
        for (TestHost& other : others)
            starters.emplace_back([&] { EXPECT_TRUE(other.Play(server.Port())); });
        ASSERT_TRUE(host.Play(server.Port(), "cam/vp8") && host.AwaitPictures(5));
    }
    // Destroyed in the middle of playing, without a call of Stop.
    host.client.reset();
    for (const TestHost& other : others)
        EXPECT_TRUE(other.AwaitSounds(3) && other.AwaitPictures(2));
    // The server must still accept a newcomer.
    EXPECT_TRUE(TestHost().Play(server.Port()));
}

TEST_F(RealServerTest, ReconnectingLeavesThreadsDescriptorsAndMemoryLevel) {
    const auto reconnect = [this](int times) {
        for (int i = 0; i < times; ++i) {
            // Each round also includes a failed attempt, whose socket and threads have to be
            // released too.
            EXPECT_EQ(host.Connect(server.Port(), "nowhere"), SetupFailed);
            EXPECT_TRUE(host.Play(server.Port(), i % 2 ? "cam/1" : "cam/vp8") && host.AwaitPictures(1));
            host->Stop(Success);
        }
        return ProcessUsage::Now();
    };
    // Two rounds come first, one for each codec, so that whatever is set up once and kept is
    // already in the figures to compare with.
    const ProcessUsage before = reconnect(2);
    const ProcessUsage after = reconnect(10);
    EXPECT_TRUE(WaitFor([&] { return ProcessUsage::Now().threads <= before.threads; }));
    EXPECT_EQ(after.descriptors, before.descriptors);
    // Ten rounds may add less than 200000 bytes, so a leak of 20000 in each would be noticed.
    EXPECT_LT(after.heapBytes, before.heapBytes + 200000); // The allocator's own caches fill up slowly.
}

} // namespace
