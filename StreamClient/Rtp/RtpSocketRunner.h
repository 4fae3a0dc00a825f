#pragma once

#include "StreamClient/Rtp/RtcpHandler.h"
#include "StreamClient/Rtp/RtpSequenceAssembler.h"
#include "StreamCommon/Log.h"
#include "StreamCommon/RunnerBase.h"

/// Receives one medium: its thread hands on RTP packets in order and sends a receiver report after every 60th, and
/// a second thread discards incoming RTCP. A run ends with both sockets closed.
class RtpSocketRunner final : public RunnerBase {
public:
    RtpSocketRunner();
    ~RtpSocketRunner() override { StopThread(); }

    /// Called on the runner's thread for each packet that has a payload. To be set before the thread starts.
    std::function<void(RtpPacketPtr)> onPacketReceived;

    /// Binds two new sockets to ports of the system's choice.
    ErrorCode Setup();
    std::uint16_t GetRtpPort() const { return rtpPort; }
    std::uint16_t GetRtcpPort() const { return rtcpPort; }
    /// From now on only the server's datagrams arrive. `address` is in network byte order.
    ErrorCode ConnectToAddress(std::uint32_t address, std::uint16_t serverRtpPort, std::uint16_t serverRtcpPort);

private:
    using Datagram = std::array<std::uint8_t, 5120>;

    void Run() override;
    void ReceivePackets(const Log& log = Log());
    void RtcpReceiveLoop(const std::stop_token& stop);
    void RtpSequenceAssembler_OnPacketPassed(RtpPacketPtr packet);

    static bool CreateSocket(UniqueSocket& socket);
    static bool BindSocket(const UniqueSocket& socket, std::uint16_t& port);
    /// One datagram; nothing after a time-out, an error or a stop request.
    static ByteSpan ReceiveData(const UniqueSocket& socket, Datagram& buffer, const std::stop_token& stop);

    UniqueSocket rtpSocket;
    UniqueSocket rtcpSocket;
    std::uint16_t rtpPort = 0;
    std::uint16_t rtcpPort = 0;
    SocketAddress serverRtcpAddress;

    RtpSequenceAssembler assembler;
    std::optional<RtcpHandler> rtcpHandler;
    std::uint32_t packetsPassed = 0;
    // What the dropped packets without payload have to tell the next packet.
    std::uint16_t emptyPackets = 0;
    bool restarted = false;

    /// Outlives an attempt of `Run` that throws. Last, so that it ends before its socket is closed.
    std::jthread rtcpThread;
};
