#pragma once

#include "Platform/Winsock.h"
#include "StreamClient/Rtsp/RtspPaths.h"
#include "StreamClient/Rtsp/RtspReplyFramer.h"
#include "StreamClient/Rtsp/RtspRequestBuilder.h"
#include "StreamClient/Rtsp/RtspResponseMessage.h"
#include "StreamClient/Sdp/SDP.h"
#include "StreamCommon/Log.h"

struct TrackPorts {
    std::uint16_t videoRtp = 0;
    std::uint16_t audioRtp = 0;
    std::uint16_t videoRtcp = 0;
    std::uint16_t audioRtcp = 0;
};

enum class RtspMethod : std::uint8_t { Options = 0, Describe = 1, Setup = 3, Play = 4, Pause = 5, Teardown = 6 };

/// The RTSP/1.0 dialogue of one stream, over one TCP connection. Every operation blocks, logs why it fails and
/// gives false. One thread at a time may use it.
class RtspClient {
public:
    /// `timeout` bounds the connecting, and each exchange as a whole.
    explicit RtspClient(std::chrono::milliseconds timeout = std::chrono::seconds(10)) : timeout(timeout) {}

    /// `host` is a numeric IPv4 address and `streamPath` the path to describe. A request on `stop` fails, at once,
    /// whatever waits on this connection.
    bool Connect(const std::string& host, std::uint16_t port, const std::string& streamPath,
                 const std::stop_token& stop = {});
    /// OPTIONS, DESCRIBE, and a SETUP for each medium that is described and has client ports.
    bool Setup(const TrackPorts& clientPorts, TrackPorts& serverPorts, SDP& description);

    // One flag alone addresses that track; both or neither address the whole presentation.
    bool Play(bool videoTrack, bool audioTrack);
    bool Pause(bool videoTrack, bool audioTrack);
    bool Teardown();
    bool Disconnect();

    /// In network byte order.
    std::uint32_t GetServerAddress() const { return serverAddress.address; }

private:
    bool SetupTrack(const char* medium, const RtspTransportRequest& transport, std::uint16_t& serverRtpPort,
                    std::uint16_t& serverRtcpPort, const Log& log = Log());
    bool RequestInSession(RtspMethod method, const char* operation, const char* methodName, const std::string& path,
                          const Log& log = Log());
    const std::string& PathOf(bool videoTrack, bool audioTrack) const;

    /// True for a reply with status 200.
    bool Request(RtspMethod method, RtspResponseMessage& reply, const RtspTransportRequest& target = {});
    std::string BuildRequest(RtspMethod method, const RtspTransportRequest& target) const;
    bool SendRequestAndReceiveResponse(const std::string& request, std::string& reply);
    bool Receive(std::chrono::steady_clock::time_point deadline, const Log& log = Log());
    bool AnswersEarlierRequest(std::string_view reply) const;

    std::chrono::milliseconds timeout;
    UniqueSocket tcpSocket;
    SocketAddress serverAddress;
    std::stop_token interruption;
    std::optional<RtspRequestBuilder> requestBuilder; ///< There while we are connected.
    RtspReplyFramer framer;
    std::string params;

    bool setUp = false;
    std::int32_t cseq = 0; ///< Of the request sent last.
    std::string session;
    RtspPaths paths;
    std::string videoControl;
    std::string audioControl;
};
