/*
 * Checks that elements leave a ring in the order they entered it, and that a full or empty ring
 * says so instead of blocking for good. Reading takes two steps: acquiring looks at the oldest
 * element and may wait for one, releasing takes it out. The sample rings are judged by reference
 * counts, or by the same pointer coming back.
 */
#include "StreamCommon/RingBufferIMFSample.h"
#include "tests/support/Basics.h"
#include "tests/support/LogWatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Release returns the count after its decrement, so the pair yields the count from before the
// call.
std::uint32_t References(IUnknown& object) {
    object.AddRef();
    return object.Release();
}

TEST(RingBufferTest, FullRingRefusesAndEmptyRingTimesOut) {
    RingBuffer<int> ring(1);
    EXPECT_TRUE(ring.Push(std::make_unique<int>(1)));
    EXPECT_TRUE(ring.IsFull());
    EXPECT_FALSE(ring.Push(std::make_unique<int>(2)));

    // Starts as true, so that the check below proves that a successful call clears it.
    bool timedOut = true;
    EXPECT_EQ(ring.AcquireReadBuffer(0ms), ring.AcquireReadBuffer(0ms, {}, &timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(*ring.ReleaseReadBuffer(), 1);
    EXPECT_EQ(ring.ReleaseReadBuffer(), nullptr);
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.AcquireReadBuffer(5ms, {}, &timedOut), nullptr);
    EXPECT_TRUE(timedOut);
}

TEST(RingBufferTest, KeepsOrderBetweenTwoThreads) {
    constexpr int kCount = 5000;
    RingBuffer<int> ring(7);
    const std::jthread producer([&] {
        // A refused push adds 0, so the same number is tried again. With 7 slots for 5000 numbers
        // the ring wraps over 700 times.
        for (int next = 0; next < kCount; std::this_thread::yield())
            next += ring.Push(std::make_unique<int>(next));
    });
    for (int expected = 0; expected < kCount; ++expected) {
        ring.AcquireReadBuffer(1h);
        EXPECT_EQ(*ring.ReleaseReadBuffer(), expected);
    }
}

TEST(RingBufferTest, SampleRingHoldsAReferenceOnlyWhileASampleIsQueued) {
    const LogWatch log;
    const auto sample = MakeCom<IMFSample>();
    {
        RingBufferIMFSample ring(3);
        for (int i = 0; i < 4; ++i)
            ring.Push(sample);
        // One reference is the test's own and three are the ring's, as the fourth push found it
        // full.
        EXPECT_EQ(References(*sample), 4U);
        ring.Clear();
        EXPECT_EQ(References(*sample), 1U);
        ring.Push(sample);
    }
    EXPECT_EQ(References(*sample), 1U);
    EXPECT_TRUE(log.Has("RingBuffer<struct IMFSample>::Clear", "Cleared 3 samples."));
}

TEST(RingBufferTest, RingWithItsOwnSamplesHandsThemRound) {
    RingBufferIMFSample ring(1);
    ASSERT_TRUE(ring.CreateSamples(16));
    // Refused though nothing is queued: a ring with samples of its own takes no foreign ones.
    EXPECT_FALSE(ring.Push(MakeCom<IMFSample>()));
    IMFSample* own = ring.AcquireWriteBuffer(0ms);
    ASSERT_NE(own, nullptr);
    ring.ReleaseWriteBuffer();
    // The one sample now waits for its reader, so there is nothing to write into until it is
    // released.
    EXPECT_EQ(ring.AcquireWriteBuffer(1ms), nullptr);
    EXPECT_EQ(ring.AcquireReadBuffer(0ms), own);
    ring.ReleaseReadBuffer();
    EXPECT_EQ(ring.AcquireWriteBuffer(0ms), own);
}

} // namespace
