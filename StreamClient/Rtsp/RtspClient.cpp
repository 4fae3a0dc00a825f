/*
 * Speaks RTSP as a series of exchanges, one request and its reply at a time, over a TCP socket.
 * Connect opens the socket and creates the request builder, whose presence marks the connection.
 * Setup then learns the tracks, the session and the paths that Play, Pause and Teardown work with,
 * and setUp lets these through. Each request goes through Request, which numbers it, sends it and
 * parses the reply that the framer cuts from the received bytes. The exchanges share the CSeq
 * counter, the framer and the stop token given to Connect.
 */
#include "StreamClient/Rtsp/RtspClient.h"

#include "Platform/Text.h"
#include "StreamClient/Network/WsUtils.h"
#include "StreamCommon/WrapAround.h"

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "ZAV ERED ODAVUD";
constexpr std::int32_t kStatusOk = 200;

// Takes an unsigned char so that the bytes of UTF-8 text from 0x80 up do not turn negative and
// count as below 0x20.
bool IsControlCharacter(unsigned char character) {
    return character < 0x20 || character == 0x7F;
}

} // namespace

bool RtspClient::Connect(const std::string& host, std::uint16_t port, const std::string& streamPath,
                         const std::stop_token& stop) {
    // The state of an earlier connection goes first, so a failed Connect leaves the client
    // unconnected, and old bytes in the framer cannot pass for replies on the new connection.
    requestBuilder.reset();
    tcpSocket.Reset();
    framer = {};
    setUp = false;
    params = streamPath;
    interruption = stop;

    serverAddress = {0, port};
    if (!InetPtonW(ToUtf16(host), &serverAddress.address)) {
        Log().Error("Failed to connect to server. The host is not a numeric IPv4 address.");
        return false;
    }
    // A line end in the path would let it add headers or whole requests.
    if (std::ranges::any_of(params, IsControlCharacter)) {
        Log().Error("Failed to connect to server. The stream path holds a control character.");
        return false;
    }

    tcpSocket.Reset(Winsock::socket(Winsock::Protocol::Tcp));
    if (!tcpSocket) {
        WsUtils::LogSocketError("Failed to create RTSP socket.");
        return false;
    }
    if (Winsock::connect(tcpSocket.get(), serverAddress, timeout, interruption) == SOCKET_ERROR) {
        WsUtils::LogSocketError("Failed to connect to server.");
        tcpSocket.Reset();
        return false;
    }
    Winsock::setsockopt(tcpSocket.get(), Winsock::Option::SendTimeoutMs, static_cast<int>(timeout.count()));
    // Comes last, since its presence tells Setup and Disconnect that there is a connection.
    requestBuilder.emplace(host, port, kUserAgent);
    return true;
}

bool RtspClient::Setup(const TrackPorts& clientPorts, TrackPorts& serverPorts, SDP& description) {
    Log().Debug("RTSP Setup...");
    if (!requestBuilder) {
        Log().Error("Failed to Setup - RTSP client not connected");
        return false;
    }
    // Numbering starts afresh: OPTIONS gets CSeq 1, DESCRIBE 2, and the first SETUP 3 without a
    // Session header. setUp stays false until every step has succeeded; a failure on the way can
    // leave description and serverPorts partly filled.
    setUp = false;
    cseq = 0;
    session.clear();

    RtspResponseMessage reply;
    Log().Debug("Requesting OPTIONS...");
    if (!Request(RtspMethod::Options, reply)) {
        Log().Error("Failed to request OPTIONS");
        return false;
    }
    Log().Debug("Requesting DESCRIBE...");
    if (!Request(RtspMethod::Describe, reply)) {
        Log().Error("Failed to request DESCRIBE");
        return false;
    }
    description = SDP::Parse(reply.body);
    // Track paths build on the base of the reply: live/ and a control of trackID=1 give
    // live/trackID=1.
    paths = RtspPaths(reply.contentBase);
    const bool isVp8 = description.videoCodec == VideoCodec::VP8;
    videoControl = paths.Track(isVp8 ? description.vp8.control : description.h264.control);
    audioControl = paths.Track(description.aac.control);

    // A medium that is skipped leaves its server ports as the caller passed them.
    if (description.videoCodec != VideoCodec::None && clientPorts.videoRtp != 0 &&
        !SetupTrack("video", {clientPorts.videoRtp, clientPorts.videoRtcp, videoControl}, serverPorts.videoRtp,
                    serverPorts.videoRtcp))
        return false;
    if (description.audioCodec != AudioCodec::None && clientPorts.audioRtp != 0 &&
        !SetupTrack("audio", {clientPorts.audioRtp, clientPorts.audioRtcp, audioControl}, serverPorts.audioRtp,
                    serverPorts.audioRtcp))
        return false;
    setUp = true;
    return true;
}

// The session from the first reply goes out with the second SETUP, which puts both tracks into one
// session. Of 12345678;timeout=60 only 12345678 is kept.
bool RtspClient::SetupTrack(const char* medium, const RtspTransportRequest& transport, std::uint16_t& serverRtpPort,
                            std::uint16_t& serverRtcpPort, const Log& log) {
    log.Debug("Requesting SETUP %s...", medium);
    RtspResponseMessage reply;
    if (!Request(RtspMethod::Setup, reply, transport)) {
        log.Error("Failed to request SETUP (%s)", medium);
        return false;
    }
    serverRtpPort = reply.transport.serverRtpPort;
    serverRtcpPort = reply.transport.serverRtcpPort;
    // The time-out is a parameter of responses only (RFC 2326, section 12.37).
    session = reply.session.substr(0, reply.session.find(';'));
    return true;
}

bool RtspClient::Play(bool videoTrack, bool audioTrack) {
    return RequestInSession(RtspMethod::Play, "Play", "PLAY", PathOf(videoTrack, audioTrack));
}

bool RtspClient::Pause(bool videoTrack, bool audioTrack) {
    return RequestInSession(RtspMethod::Pause, "Pause", "PAUSE", PathOf(videoTrack, audioTrack));
}

// Leaves the TCP connection open; Disconnect closes it.
bool RtspClient::Teardown() {
    return RequestInSession(RtspMethod::Teardown, "Teardown", "TEARDOWN", "");
}

const std::string& RtspClient::PathOf(bool videoTrack, bool audioTrack) const {
    if (videoTrack == audioTrack)
        return paths.Presentation();
    return videoTrack ? videoControl : audioControl;
}

bool RtspClient::RequestInSession(RtspMethod method, const char* operation, const char* methodName,
                                  const std::string& path, const Log& log) {
    if (!setUp) {
        log.Error("Failed to %s - RTSP client-server not setup", operation);
        return false;
    }
    RtspResponseMessage reply;
    if (!Request(method, reply, {.control = path})) {
        log.Error("Failed to request %s", methodName);
        return false;
    }
    return true;
}

bool RtspClient::Disconnect() {
    if (!requestBuilder) {
        Log().Error("Failed to Disconnect - RTSP client not connected");
        return false;
    }
    if (Winsock::shutdown(tcpSocket.get()) == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        Log().Warning("Failed to shutdown socket; it will be closed anyway. Shutdown error [%d]: %s", error,
                      WsUtils::GetWSErrorMsg(error).c_str());
    }
    tcpSocket.Reset();
    requestBuilder.reset();
    setUp = false;
    return true;
}

bool RtspClient::Request(RtspMethod method, RtspResponseMessage& reply, const RtspTransportRequest& target) {
    // Counts requests that fail as well, so that a late reply to one of them can be told from the
    // reply expected now.
    ++cseq;
    std::string text;
    if (!SendRequestAndReceiveResponse(BuildRequest(method, target), text)) {
        Log().Error("Failed to send request to and receive response from server");
        return false;
    }
    reply = RtspResponseMessage::Parse(text);
    if (reply.statusCode != kStatusOk) {
        Log().Error("Failed to request method to server; bad status code received from server: %d", reply.statusCode);
        return false;
    }
    return true;
}

// OPTIONS and TEARDOWN ignore the target. DESCRIBE asks for the path given to Connect, as the
// track paths are known only from its reply.
std::string RtspClient::BuildRequest(RtspMethod method, const RtspTransportRequest& target) const {
    switch (method) {
    case RtspMethod::Options:
        return requestBuilder->BuildOptionsRequest(cseq);
    case RtspMethod::Describe:
        return requestBuilder->BuildDescribeRequest(cseq, params);
    case RtspMethod::Setup:
        return requestBuilder->BuildSetupRequest(cseq, target, session);
    case RtspMethod::Play:
        return requestBuilder->BuildPlayRequest(cseq, session, target.control);
    case RtspMethod::Pause:
        return requestBuilder->BuildPauseRequest(cseq, session, target.control);
    case RtspMethod::Teardown:
        return requestBuilder->BuildTeardownRequest(cseq, session);
    }
    return {};
}

bool RtspClient::SendRequestAndReceiveResponse(const std::string& request, std::string& reply) {
    // Fixed before sending, so each read gets only the time that is left, and a reply that
    // trickles in does not extend the exchange.
    const auto deadline = Clock::now() + timeout;
    // Shutting the socket down makes a blocked send or receive return. The callback is
    // unregistered on leaving this method, before the socket can be closed.
    const std::stop_callback interrupt(interruption, [this] { Winsock::shutdown(tcpSocket.get()); });

    const int sent = Winsock::send(tcpSocket.get(), request);
    if (sent == SOCKET_ERROR) {
        WsUtils::LogSocketError("Failed to send RTSP request.");
        return false;
    }
    if (sent < std::ssize(request)) {
        Log().Error("Failed to send RTSP request. Request length: %d; sent length %d", static_cast<int>(request.size()),
                    sent);
        return false;
    }

    // The framer is asked before the socket is read, since one read may have brought several
    // replies. Replies to earlier requests are skipped, and reading goes on when no whole reply is
    // left.
    do {
        while (auto next = framer.TakeReply()) {
            if (!AnswersEarlierRequest(*next)) {
                reply = std::move(*next);
                return true;
            }
        }
    } while (Receive(deadline));
    return false;
}

bool RtspClient::Receive(Clock::time_point deadline, const Log& log) {
    constexpr const char* kFailure = "Failed to receive RTSP response.";
    // Checked before reading more: the framer never hands out a reply over the limit, so waiting
    // could not succeed.
    if (framer.IsOverflowing()) {
        log.Error("Failed to receive RTSP response - buffer is too small.");
        framer = {};
        return false;
    }
    // Rounded up because Winsock takes a receive time-out of 0 as no time-out at all: 0.4 ms left
    // becomes 1, not 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
        WsUtils::LogSocketError(kFailure, WSAETIMEDOUT, log);
        return false;
    }

    Winsock::setsockopt(tcpSocket.get(), Winsock::Option::ReceiveTimeoutMs, static_cast<int>(left.count()));
    // One read takes all that has arrived, which is the body of a reply without Content-Length.
    std::string buffer(RtspReplyFramer::kMaxReplySize + 1, '\0');
    const int length = Winsock::recv(tcpSocket.get(), buffer);
    if (length == SOCKET_ERROR) {
        WsUtils::LogSocketError(kFailure, WSAGetLastError(), log);
        return false;
    }
    if (length == 0) {
        log.Error("Failed to receive RTSP response - connection was closed.");
        return false;
    }
    framer.Append(std::string_view(buffer).substr(0, length));
    return true;
}

// With cseq 6, a reply to 5 has age 1 and is skipped; one to 6 has age 0 and is the answer. With
// cseq 3, a reply numbered 65530 has age 9, more than the requests sent, so it is not held to be
// an earlier one and is accepted. So is the number 0.
bool RtspClient::AnswersEarlierRequest(std::string_view reply) const {
    const std::uint16_t answered = RtspResponseMessage::PeekCSeq(reply);
    const int age = Distance(answered, static_cast<std::uint16_t>(cseq));
    return answered != 0 && age > 0 && age < cseq;
}
