/*
 * Carries the RTP datagrams of one medium from a UDP socket to a callback, and keeps a second
 * socket for RTCP. Setup makes both sockets, ConnectToAddress gives them their peer, and Run then
 * loops until a stop is requested. On its thread a datagram is parsed into a pooled packet and
 * goes through the assembler, which calls back into this class synchronously with none, one or
 * several packets. A second thread reads the RTCP socket, so whatever replaces or closes that
 * socket has to end the thread first.
 */
#include "StreamClient/Rtp/RtpSocketRunner.h"

#include "StreamClient/Network/WsUtils.h"

#include <cerrno>

namespace {

// With 100 passed last and 101 missing, 102 to 116 are held. 117 is 17 ahead, beyond the window,
// so the held ones are passed and 101 is given up.
constexpr int kReorderWindow = 16;
constexpr std::uint32_t kPacketsPerReport = 60;
constexpr int kReceiveTimeoutMs = 1000;
constexpr int kReceiveBufferSize = 1048576; // A key frame arrives as one burst.
constexpr std::chrono::milliseconds kPauseAfterError(100);

void Pause(std::chrono::milliseconds time, const std::stop_token& stop) {
    std::mutex mutex;
    std::unique_lock lock(mutex);
    // Nothing notifies this condition variable and the predicate stays false, so the wait ends
    // when the time is up or a stop is requested.
    std::condition_variable_any().wait_for(lock, stop, time, [] { return false; });
}

/// While it lives, a stop request wakes the thread that waits on the socket.
auto WakeOnStop(const UniqueSocket& socket, const std::stop_token& stop) {
    // The callback holds a reference, so the socket object must outlive it. If the stop was
    // already requested, it runs right here.
    return std::stop_callback(stop, [&socket] { Winsock::shutdown(socket.get()); });
}

} // namespace

RtpSocketRunner::RtpSocketRunner() : assembler(kReorderWindow) {
    assembler.onPacketPassed = std::bind_front(&RtpSocketRunner::RtpSequenceAssembler_OnPacketPassed, this);
}

ErrorCode RtpSocketRunner::Setup() {
    // Stops and joins the thread of an earlier run before the socket it reads is replaced.
    rtcpThread = {};
    const char* failure = nullptr;
    if (!CreateSocket(rtpSocket))
        failure = "Failed to create RTP Socket";
    else if (!CreateSocket(rtcpSocket))
        failure = "Failed to create RTCP Socket";
    else if (!BindSocket(rtpSocket, rtpPort))
        failure = "Failed to bind RTP Socket";
    else if (!BindSocket(rtcpSocket, rtcpPort))
        failure = "Failed to bind RTCP Socket";
    if (failure) {
        Log().Error("%s", failure);
        rtpPort = rtcpPort = 0;
        return ErrorCode::SetupFailed;
    }
    SetInitialized();
    Log().Debug("Rtp Socket Runner setup done.");
    return ErrorCode::Success;
}

bool RtpSocketRunner::CreateSocket(UniqueSocket& socket) {
    socket.Reset(Winsock::socket(Winsock::Protocol::Udp));
    if (!socket) {
        WsUtils::LogSocketError("Failed to create socket.");
        return false;
    }
    Winsock::setsockopt(socket.get(), Winsock::Option::ReceiveTimeoutMs, kReceiveTimeoutMs);
    Winsock::setsockopt(socket.get(), Winsock::Option::ReceiveBufferSize, kReceiveBufferSize);
    return true;
}

bool RtpSocketRunner::BindSocket(const UniqueSocket& socket, std::uint16_t& port) {
    SocketAddress local;
    if (Winsock::bind(socket.get(), local) == SOCKET_ERROR) {
        Log().Error("Could not bind socket; error: %u", WSAGetLastError());
        return false;
    }
    if (Winsock::getsockname(socket.get(), &local) == SOCKET_ERROR) {
        Log().Error("Could not get bound socket info; error: %u", WSAGetLastError());
        return false;
    }
    port = local.port;
    Log().Debug("Socket bound to port: %d", port);
    return true;
}

ErrorCode RtpSocketRunner::ConnectToAddress(std::uint32_t address, std::uint16_t serverRtpPort,
                                            std::uint16_t serverRtcpPort) {
    // Run hands this address to the RTCP handler, so connecting comes before Run. For UDP, connect
    // only fixes the peer; success does not show that a server is there.
    serverRtcpAddress = {address, serverRtcpPort};
    if (Winsock::connect(rtpSocket.get(), {address, serverRtpPort}) == SOCKET_ERROR ||
        Winsock::connect(rtcpSocket.get(), serverRtcpAddress) == SOCKET_ERROR) {
        WsUtils::LogSocketError("Failed to connect.");
        return ErrorCode::ConnectionFailed;
    }
    return ErrorCode::Success;
}

void RtpSocketRunner::Run() {
    Log().Info("Thread started: RtpSocketRunner");
    if (!rtcpThread.joinable())
        rtcpThread = std::jthread([this](const std::stop_token& stop) { RtcpReceiveLoop(stop); });
    rtcpHandler.emplace(rtcpSocket.get(), serverRtcpAddress);

    ReceivePackets();

    Log().Debug("RTP Socket Runner stopping...");
    // The assembler lets go of its held packets before the pool is cleared, and the RTCP thread is
    // joined before its socket is closed.
    assembler.Clear();
    RtpPacketPool::Clear();
    rtcpThread = {};
    rtpSocket.Reset();
    rtcpSocket.Reset();
    rtcpHandler.reset();
    Log().Info("Thread ended: RtpSocketRunner");
}

void RtpSocketRunner::ReceivePackets(const Log& log) {
    const auto wake = WakeOnStop(rtpSocket, StopToken());
    Datagram buffer;
    while (!StopRequested()) {
        const ByteSpan datagram = ReceiveData(rtpSocket, buffer, StopToken());
        if (datagram.empty())
            continue;
        RtpPacketPtr packet = RtpPacketPool::Get();
        if (RtpPacket::Parse(datagram, *packet))
            assembler.Process(std::move(packet));
        else
            log.Debug("RTP packet parse failed, skipping this one...");
    }
}

void RtpSocketRunner::RtcpReceiveLoop(const std::stop_token& stop) {
    const auto wake = WakeOnStop(rtcpSocket, stop);
    Datagram buffer;
    while (!stop.stop_requested())
        ReceiveData(rtcpSocket, buffer, stop);
}

ByteSpan RtpSocketRunner::ReceiveData(const UniqueSocket& socket, Datagram& buffer, const std::stop_token& stop) {
    const int length = Winsock::recvfrom(socket.get(), buffer);
    // Read at once, before later calls can change it. The stop is checked before the result
    // because the wake-up shuts the socket down, and a receive that ends this way is no error to
    // log.
    const int runtimeError = errno;
    if (stop.stop_requested())
        return {};

    if (length == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (error == WSAETIMEDOUT)
            return {};
        WsUtils::LogSocketError("Failed to receive data.", error);
        Log().Error("Recv error: %d\n", runtimeError);
        // An oversized datagram is gone once it has been refused. Any other error may stay, and must not spin.
        if (error != WSAEMSGSIZE)
            Pause(kPauseAfterError, stop);
    } else if (length == 0) {
        Log().Error("Failed to receive data. Connection was closed.");
    } else if (length >= std::ssize(buffer)) {
        // A datagram that fills all 5120 bytes may have been cut off, so 5119 is the largest that
        // is accepted.
        Log().Error("Failed to receive data - buffer is too small. Read size: %i", length);
    } else {
        return ByteSpan(buffer).first(length);
    }
    return {};
}

void RtpSocketRunner::RtpSequenceAssembler_OnPacketPassed(RtpPacketPtr packet) {
    // Notes from packets without payload are kept for the next one that has some. If a restart
    // packet and its successor are both empty, the third packet gets followsRestart true and
    // emptyPacketsBefore 2.
    restarted |= packet->followsRestart;
    if (packet->payloadSize == 0) {
        Log().Error(
            "RTP Packet was deleted but RtpSocketRunner is still trying to access it. Ignoring packet, packet lost.");
        ++emptyPackets;
        return;
    }
    packet->followsRestart = std::exchange(restarted, false);
    packet->emptyPacketsBefore = std::exchange(emptyPackets, 0);

    // Comes before the callback, which takes the packet away.
    rtcpHandler->OnPacket(*packet);
    if (onPacketReceived)
        onPacketReceived(std::move(packet));
    if (++packetsPassed % kPacketsPerReport == 0 && !rtcpHandler->SendReport())
        Log().Error("Failed to send RTCP.");
}
