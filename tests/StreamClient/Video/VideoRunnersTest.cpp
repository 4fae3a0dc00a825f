/*
 * Runs the stages behind the video decoder on real threads and checks them through ring buffers,
 * callbacks and the log. The transform runner turns queued decoder samples into RGB pictures, the
 * event raiser hands pictures to a callback and repeats the last one, and the metrics evaluator
 * writes a summary line. Both runners need Setup before StartThread, and a second Setup is
 * refused.
 */
#include "StreamClient/Video/MetricsEvaluator.h"
#include "StreamClient/Video/VideoEventRaiserRunner.h"
#include "StreamClient/Video/VideoTransformRunner.h"
#include "StreamCommon/MfUtils.h"
#include "tests/support/Basics.h"
#include "tests/support/LogWatch.h"
#include "tests/support/PlatformScope.h"

#include <gmock/gmock.h>

namespace {

TEST(VideoTransformRunnerTest, QueuedPicturesKeepTheTypeTheyWereDecodedWith) {
    const PlatformScope platform;
    const LogWatch log;
    const auto type = MakeCom<IMFMediaType>();
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_I420);
    MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, 2, 2);
    RingBufferIMFSample decoded(20);
    RingBuffer<DecodedVideoFrame> ready(3);
    VideoTransformRunner runner;
    EXPECT_EQ(runner.SetVideoOutputResolution(4, 4), ErrorCode::WrongState);
    ASSERT_TRUE(runner.Setup(type.get(), &decoded, &ready, 4, 4));
    EXPECT_FALSE(runner.Setup(type.get(), &decoded, &ready, 8, 8));

    // White pictures: read with any other size they are refused, or come out coloured.
    for (const std::size_t side : {16, 64, 8, 32}) {
        // The same type object is rewritten for each size while the thread is not yet running, so
        // the runner must remember the type that applied to each queued sample.
        MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, static_cast<int>(side), static_cast<int>(side));
        runner.SetInputMediaType(type.get());
        ComPtr<IMFSample> picture;
        MfUtils::GenerateIMFSample(Bytes(side * side, 235) + Bytes(side * side / 2, 128), 0, picture.Put());
        decoded.Push(picture);
    }
    ASSERT_TRUE(runner.StartThread());
    ASSERT_TRUE(WaitFor([&] { return log.Has("Failed to add video sample to ready ring buffer, discarding"); }));
    // Pictures already in the ready ring keep their old size: 4 x 4 pixels of 3 bytes are the 48
    // bytes expected below.
    ASSERT_EQ(runner.SetVideoOutputResolution(1, 1), ErrorCode::Success);
    while (const auto frame = ready.ReleaseReadBuffer())
        EXPECT_THAT(frame->data.Bytes(), testing::AllOf(testing::SizeIs(48), testing::Each(255)));
}

TEST(VideoEventRaiserRunnerTest, RepeatsTheLastPictureOnlyOnceOneWasDelivered) {
    // Static, because the callback passed to SetCallback captures nothing and could not reach
    // locals otherwise.
    static std::atomic<int> calls;
    static std::atomic<int> lastLength;
    calls = 0;
    RingBuffer<DecodedVideoFrame> ring(200);
    const auto push = [&ring](std::uint32_t length) {
        ComPtr<IMFMediaBuffer> buffer;
        MFCreateMemoryBuffer(length, buffer.Put());
        buffer->SetCurrentLength(length);
        auto frame = std::make_unique<DecodedVideoFrame>();
        frame->data.Lock(buffer.get());
        ring.Push(std::move(frame));
    };
    VideoEventRaiserRunner raiser;
    EXPECT_EQ(raiser.Setup(nullptr), ErrorCode::SetupFailed);
    ASSERT_EQ(raiser.Setup(&ring), ErrorCode::Success);
    EXPECT_EQ(raiser.Setup(&ring), ErrorCode::SetupFailed);
    ASSERT_TRUE(raiser.StartThread());

    push(3);
    // The picture of 3 bytes has to leave the ring before a callback exists. Otherwise it could
    // still be delivered, and the silence checked below would prove nothing.
    ASSERT_TRUE(WaitFor([&] { return ring.IsEmpty(); }));
    raiser.SetCallback([](const std::uint8_t*, std::int32_t length) {
        lastLength = length;
        ++calls;
    });
    EXPECT_FALSE(WaitFor([] { return calls > 0; }, 250ms));

    const auto start = std::chrono::steady_clock::now();
    push(6);
    // One push brings at least four calls, the delivery and three repeats. Taking 300 ms or more
    // means about 100 ms between them.
    EXPECT_TRUE(WaitFor([] { return calls >= 4; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(lastLength, 6);
}

TEST(MetricsEvaluatorTest, ReportsAfterSixtyKnownFramesAndStartsOver) {
    const LogWatch log;
    MetricsEvaluator metrics;
    const auto deliver = [&metrics](int frames) {
        for (int timestamp = 0; timestamp < frames; ++timestamp) {
            metrics.OnFrameDeliveryStarted(timestamp);
            metrics.OnFrameDelivered(timestamp);
        }
    };
    for (int timestamp = -100000; timestamp < 0; ++timestamp) // Never delivered, and not kept for ever.
        metrics.OnFrameStarted(timestamp);
    // Had this old start been kept, it would count as a known frame, and with the 59 below the
    // report would come too early.
    metrics.OnFrameDelivered(-100000);
    for (int timestamp = 0; timestamp < 59; ++timestamp)
        metrics.OnFrameStarted(timestamp);
    metrics.OnPacketLost();
    metrics.OnFrameResent();
    metrics.OnFrameResent();
    // Puts at least 20 ms between start and delivery, so the last two latencies in the report have
    // two digits or more.
    std::this_thread::sleep_for(20ms);
    // Timestamps 59 to 99 were never started and do not count, which leaves 59 known frames, one
    // short of a report.
    deliver(100);
    EXPECT_EQ(log.Text(), "");

    deliver(60);
    EXPECT_THAT(log.Text(), testing::ContainsRegex(R"(\[CLIENT] Rate: [0-9]+\.[0-9]{3} fps  Lat\.: 0 ms - 0 ms - )"
                                                   "[0-9]{2,} ms - [0-9]{2,} ms  Pkt lost: 1  Disc samples.: 0  "
                                                   "Disc dec.: 0  Resent: 2\r\n$"));
    deliver(59);
    EXPECT_EQ(log.Count("[CLIENT]"), 1);
}

} // namespace
