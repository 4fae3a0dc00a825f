/*
 * Runs an RtpSocketRunner against two loopback UDP sockets that play the server's RTP and RTCP
 * ends. SetUp installs the callback, then calls Setup, ConnectToAddress and StartThread in that
 * order. The tests send datagrams and judge the runner by its receiver reports, its callback
 * count, its log and its open descriptors.
 */
#include "StreamClient/Rtp/RtpSocketRunner.h"

#include "tests/support/LogWatch.h"
#include "tests/support/Loopback.h"
#include "tests/support/Packets.h"
#include "tests/support/PlatformScope.h"

#include <gtest/gtest.h>

namespace {

class RtpSocketRunnerTest : public testing::Test {
protected:
    void SetUp() override {
        runner.onPacketReceived = [this](RtpPacketPtr packet) {
            // Counted before the throw, so a packet whose callback fails still counts.
            ++received;
            if (packet->payload[0] == 0xEE)
                throw std::runtime_error("from the callback");
        };
        ASSERT_EQ(runner.Setup(), ErrorCode::Success);
        ASSERT_EQ(runner.ConnectToAddress(LoopbackAddress(), rtp.Port(), rtcp.Port()), ErrorCode::Success);
        ASSERT_TRUE(runner.StartThread());
    }

    void Send(int first, int count, const Bytes& payload = {1}, std::uint32_t ssrc = 0xCAFE) {
        for (int i = first; i < first + count; ++i)
            rtp.SendTo(runner.GetRtpPort(),
                       TestPacket{static_cast<std::uint16_t>(i), 0, payload, false, ssrc}.Datagram());
    }

    /// The next report, without the random SSRC of its sender.
    Bytes NextReport() {
        Bytes report = rtcp.Receive();
        // A shorter reply is returned as it is and fails the comparison in the test.
        if (report.size() >= 8) {
            EXPECT_NE(Bytes(&report[4], &report[8]), Bytes(4));
            report.erase(report.begin() + 4, report.begin() + 8);
        }
        return report;
    }

    PlatformScope platform;
    LogWatch log;
    LoopbackSocket rtp{LoopbackSocket::Kind::Udp};
    LoopbackSocket rtcp{LoopbackSocket::Kind::Udp};
    std::atomic<int> received = 0;
    // Declared last and so destroyed first, while the counter its callback uses still exists.
    RtpSocketRunner runner;
};

TEST_F(RtpSocketRunnerTest, ReportsEverySixtyPacketsAndCountsOnlyRealLosses) {
    Send(65505, 30); // Three are lost across the wrap.
    Send(2, 30);
    // Numbers 65505 to 65534 and 2 to 31 arrive, so 65535, 0 and 1 are missing. The lost fraction
    // is 3 * 256 / 63 = 12, or 0C, and the highest number is 31 (001F) after one wrap.
    EXPECT_EQ(NextReport(), Hex("81C90007 0000CAFE 0C 000003 0001 001F") + Bytes(12));

    Send(32, 10);
    Send(42, 2, {});
    Send(44, 10);
    Send(9000, 1, {}, 0xBEEF);
    Send(9001, 40, {1}, 0xBEEF);
    // Empty packets neither reach the callback nor count towards the sixty, but they are no losses
    // either: 10 + 10 + 40 make up this report. Total loss and wrap count survive the change of
    // source, and 0x2350 is 9040.
    EXPECT_EQ(NextReport(), Hex("81C90007 0000BEEF 00 000003 0001 2350") + Bytes(12));
    EXPECT_EQ(received, 120);
    EXPECT_EQ(log.Count("Ignoring packet, packet lost."), 3);
}

TEST_F(RtpSocketRunnerTest, BadDatagramsStrangersAndExceptionsDoNotEndReception) {
    // The sizes hit different paths: an empty datagram reads as a closed connection, 11 bytes are
    // less than an RTP header, 5120 is reported as too much for the buffer, and 6000 gives error
    // 10040.
    for (const std::size_t size : {0, 11, 5120, 6000})
        rtp.SendTo(runner.GetRtpPort(), Bytes(size, 0x80));
    LoopbackSocket(LoopbackSocket::Kind::Udp).SendTo(runner.GetRtpPort(), TestPacket{7, 0, {1}}.Datagram());
    rtcp.SendTo(runner.GetRtcpPort(), Bytes(28, 0x80));
    Send(1, 1, {0xEE});
    Send(2, 1);
    // The two are the throwing packet and the one after it; the stranger's packet 7 is not among
    // them.
    ASSERT_TRUE(WaitFor([&] { return received == 2 && log.Count("Thread started: RtpSocketRunner") == 2; }));
    EXPECT_TRUE(log.Has("RtpSocketRunner::ReceiveData", "Failed to receive data. Connection was closed."));
    EXPECT_TRUE(log.Has("RtpSocketRunner::Run", "RTP packet parse failed, skipping this one..."));
    EXPECT_TRUE(log.Has("buffer is too small. Read size: 5120"));
    EXPECT_TRUE(log.Has("Failed to receive data. Error [10040]"));
}

TEST_F(RtpSocketRunnerTest, StopClosesTheSocketsQuietlyAndALastingErrorDoesNotSpin) {
    const auto open = ProcessUsage::Now().descriptors;
    runner.StopThread();
    EXPECT_EQ(ProcessUsage::Now().descriptors, open - 2);
    EXPECT_FALSE(log.Has("ERROR"));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(runner.StartThread()); // Without sockets.
    ASSERT_TRUE(WaitFor([&] { return log.Count("Recv error") >= 4; }));
    runner.StopThread();
    // Allows two errors at once and two more per 100 ms: after 250 ms the limit is 2 + 5 = 7.
    EXPECT_LE(log.Count("Recv error"), 2 + 2 * (std::chrono::steady_clock::now() - start) / 100ms);
}

} // namespace
