/*
 * Feeds lists of sequence numbers to an RtpSequenceAssembler and compares them with what its
 * callback passes on. Source, sequence number and restart flag are packed into one signed int, so
 * a whole scenario fits in a table row. The last test follows the packet records through the
 * shared RtpPacketPool by counting how many are created and cleared.
 */
#include "StreamClient/Rtp/RtpSequenceAssembler.h"

#include "tests/support/LogWatch.h"

#include <gmock/gmock.h>

#include <numeric>

namespace {

using Numbers = std::vector<int>;

/// A number of 100000 or more is that sequence number from another source.
constexpr int kOther = 100000;

Numbers Range(int first, int last) {
    Numbers numbers(last - first + 1);
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

Numbers operator+(Numbers left, const Numbers& right) {
    std::ranges::copy(right, std::back_inserter(left));
    return left;
}

class RtpSequenceAssemblerTest : public testing::Test {
protected:
    RtpSequenceAssemblerTest() {
        assembler.onPacketPassed = [this](RtpPacketPtr packet) {
            const int number = packet->sequenceNumber + static_cast<int>(packet->ssrc) * kOther;
            // Sequence numbers stay below 100000, so they never run into the source part: number 4
            // of source 1 is 100004, or -100004 if it follows a restart. The packet is recorded
            // before the throw and so counts as passed.
            passed.push_back(packet->followsRestart ? -number : number);
            if (number == throwAt)
                throw std::runtime_error("from the callback");
        };
    }

    void Process(const Numbers& numbers) {
        for (const int number : numbers) {
            RtpPacketPtr packet = RtpPacketPool::Get();
            packet->sequenceNumber = static_cast<std::uint16_t>(number % kOther);
            packet->ssrc = number / kOther;
            assembler.Process(std::move(packet));
        }
    }

    // The window is 16: after 5, number 21 is 16 ahead and still held, while 22 is 17 ahead and
    // releases what waits in spite of the gap.
    RtpSequenceAssembler assembler{16};
    Numbers passed; ///< Negative for the first packet of a restart.
    int throwAt = -1;
};

TEST_F(RtpSequenceAssemblerTest, PassesEachPacketOnceAndInOrder) {
    // A jump of 3000, from 5 to 3005, is taken as loss, but 6006 is 3001 ahead and dropped as a
    // stray. Runs such as 7, 8, 9 after 5002 are accepted as a restart, whereas 7 and 8 with 5001
    // between them are not.
    for (const auto& [name, arriving, expected] : std::vector<std::tuple<const char*, Numbers, Numbers>>{
             {"reordered", {5, 8, 7, 6}, {5, 6, 7, 8}},
             {"repeated", {5, 5, 7, 7, 6, 7}, {5, 6, 7}},
             {"late", Numbers{5, 4, 3} + Range(6, 40), Range(5, 40)},
             {"edge of the window", {5, 21}, {5}},
             {"beyond the window", {5, 9, 8, 22}, {5, 8, 9, 22}},
             {"lost", Numbers{5} + Range(7, 22), Numbers{5} + Range(7, 22)},
             {"wrap", {65534, 0, 1, 65535, 2}, {65534, 65535, 0, 1, 2}},
             {"lost at the wrap", {65534, 1, 20}, {65534, 1, 20}},
             {"restart far behind", {5000, 5002, 7, 8, 9}, {5000, 5002, -7, 8, 9}},
             {"restart far ahead", {40000, 1, 2, 3}, {40000, -1, 2, 3}},
             {"longest loss", {5, 3005, 6006, 3006}, {5, 3005, 3006}},
             {"new source", {5, kOther + 4, kOther + 5, kOther + 6}, {5, -kOther - 4, kOther + 5, kOther + 6}},
             {"strays", {5000, 7, 5001, 8, kOther + 5002, 5002}, {5000, 5001, 5002}},
         }) {
        Process(arriving);
        EXPECT_EQ(std::exchange(passed, {}), expected) << name;
        // Without this the next row would be judged against the last number of this one.
        assembler.Clear();
    }
}

TEST_F(RtpSequenceAssemblerTest, ThrowingCallbackLeavesNoPacketBothHeldAndPassed) {
    throwAt = 7;
    // 7 and 8 are held until 6 arrives. The callback then throws on 7, which must not come again,
    // while 8 stays held until 9 arrives; 40 is 31 ahead and passes at once.
    Process({5, 7, 8});
    EXPECT_THROW(Process({6}), std::runtime_error);
    Process({9, 40});
    EXPECT_THAT(passed, testing::ElementsAre(5, 6, 7, 8, 9, 40));
}

TEST_F(RtpSequenceAssemblerTest, PoolReusesRecordsOldestFirstButNotThoseThatWereCleared) {
    // The pool is shared by all tests, so records left by earlier ones would spoil the counts.
    RtpPacketPool::Clear();
    const LogWatch log;
    RtpPacketPtr first = RtpPacketPool::Get();
    RtpPacketPtr second = RtpPacketPool::Get();
    const RtpPacket* oldest = second.get();
    second->payloadSize = 9;
    second.reset();
    first.reset();
    second = RtpPacketPool::Get();
    EXPECT_EQ(std::tuple(second.get(), second->payloadSize), std::tuple(oldest, 0));
    second.reset();

    // Passed packets go back to the pool, so two records serve all 101 numbers. 102 is held
    // because 101 is missing, and its record does not return when the assembler is cleared, which
    // leaves one in the pool.
    Process(Range(1, 100) + Numbers{102});
    assembler.Clear();
    RtpPacketPool::Clear();
    EXPECT_EQ(log.Count("Creating new packet"), 2);
    EXPECT_TRUE(log.Has("RtpPacketPool::Clear", "Cleared 1 packets"));
}

} // namespace
