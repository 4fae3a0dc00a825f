/*
 * Runs the Winsock calls on a system with POSIX signals and descriptors and holds them to Windows
 * behaviour: counted starts, WSA error codes and message texts. The first test balances `StartWS`
 * and `ShutdownWS` itself, while the socket tests create a `PlatformScope` before their first
 * socket. Their peers are loopback sockets in the same process.
 */
#include "Platform/Winsock.h"

#include "StreamClient/Network/WsUtils.h"
#include "tests/support/LogWatch.h"
#include "tests/support/Loopback.h"
#include "tests/support/PlatformScope.h"

#include <fcntl.h>
#include <gmock/gmock.h>

#include <csignal>
#include <thread>

namespace {

TEST(WinsockTest, StartsAreCounted) {
    const LogWatch log;
    EXPECT_EQ(Winsock::socket(Winsock::Protocol::Udp), INVALID_SOCKET);
    // Two starts and one shutdown leave one start in force, so the next line still gets a socket.
    // The second shutdown uses that up, and the third has nothing to end.
    EXPECT_TRUE(WsUtils::StartWS() && WsUtils::StartWS() && WsUtils::ShutdownWS());
    EXPECT_TRUE(UniqueSocket(Winsock::socket(Winsock::Protocol::Udp)));
    EXPECT_TRUE(WsUtils::ShutdownWS());
    EXPECT_FALSE(WsUtils::ShutdownWS());
    EXPECT_TRUE(log.Has("WsUtils::ShutdownWS", "Failed to terminate Winsock. Error [10093]: Winsock has not"));
}

TEST(WinsockTest, ErrorTextsEndInALineBreak) {
    const LogWatch log;
    EXPECT_THAT(WsUtils::GetWSErrorMsg(WSAECONNREFUSED), testing::EndsWith("connection.\r\n"));
    EXPECT_EQ(WsUtils::GetWSErrorMsg(4711), "");
    EXPECT_TRUE(log.Has("Failed to get Windows Socket error message; erro code: 4711"));
}

TEST(WinsockTest, OversizedDatagramIsNotDeliveredAndTheNextOneIs) {
    const PlatformScope platform;
    const UniqueSocket socket(Winsock::socket(Winsock::Protocol::Udp));
    EXPECT_TRUE(fcntl(socket.get(), F_GETFD) & FD_CLOEXEC);
    SocketAddress local{LoopbackAddress(), 0};
    ASSERT_EQ(Winsock::bind(socket.get(), local), 0);
    ASSERT_EQ(Winsock::getsockname(socket.get(), &local), 0);

    const LoopbackSocket peer(LoopbackSocket::Kind::Udp);
    // One byte too many for the buffer: the call fails but still consumes the datagram, so the
    // next call returns the one of exactly 100 bytes.
    peer.SendTo(local.port, Bytes(101));
    peer.SendTo(local.port, Bytes(100));
    Bytes buffer(100);
    SocketAddress sender;
    EXPECT_EQ(Winsock::recvfrom(socket.get(), buffer), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(Winsock::recvfrom(socket.get(), buffer, &sender), 100);
    EXPECT_EQ(sender.port, peer.Port());
}

TEST(WinsockTest, SignalsNeitherEndAWaitNorKeepItFromTimingOut) {
    const PlatformScope platform;
    const UniqueSocket socket(Winsock::socket(Winsock::Protocol::Udp));
    Winsock::setsockopt(socket.get(), Winsock::Option::ReceiveTimeoutMs, 200);
    // Without a handler, the default action of SIGUSR1 would end the process.
    std::signal(SIGUSR1, [](int) {});
    const std::jthread pest([target = pthread_self()](const std::stop_token& stop) {
        // A signal every 2 ms interrupts the 200 ms wait many times. Restarting the full timeout
        // after each would never let it expire.
        for (; !stop.stop_requested(); std::this_thread::sleep_for(2ms))
            pthread_kill(target, SIGUSR1);
    });
    Bytes buffer(1);
    EXPECT_EQ(Winsock::recvfrom(socket.get(), buffer), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
}

TEST(WinsockTest, SendingToAClosedPeerFailsWithoutASignal) {
    const PlatformScope platform;
    const LoopbackSocket listener(LoopbackSocket::Kind::Tcp);
    listener.Listen();
    const UniqueSocket socket(Winsock::socket(Winsock::Protocol::Tcp));
    ASSERT_EQ(Winsock::connect(socket.get(), {LoopbackAddress(), listener.Port()}, 10s), 0);
    ASSERT_TRUE(listener.Accept());
    int failures = 0;
    // The first sends may succeed before the close is noticed, hence the polling.
    EXPECT_TRUE(WaitFor([&] { return Winsock::send(socket.get(), "x") == SOCKET_ERROR && ++failures == 3; }));
}

} // namespace
