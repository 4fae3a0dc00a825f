/*
 * Writes RTSP requests as text. BuildRequestHead gives the request line and the common headers but
 * no blank line, so the other methods can add headers of their own and then have to end with an
 * empty line, without which the request is incomplete. Strings go in unchanged, so the caller must
 * keep line ends out of them.
 */
#include "StreamClient/Rtsp/RtspRequestBuilder.h"

#include "StreamCommon/StringFormat.h"

#include <utility>

RtspRequestBuilder::RtspRequestBuilder(std::string host, std::uint16_t port, std::string userAgent)
    : host(std::move(host)), port(std::to_string(port)), userAgent(std::move(userAgent)) {}

// The path comes without a leading slash; an empty one leaves just the slash behind the port.
std::string RtspRequestBuilder::BuildRequestHead(const RtspRequest& request) const {
    std::string head = request.method + " rtsp://" + host + ":" + port + "/" + request.path + " RTSP/1.0\r\n";
    head += StringFormat("CSeq: %u\r\n", request.cseq);
    head += "User-Agent: " + userAgent + "\r\n";
    if (!request.session.empty())
        head += "Session: " + request.session + "\r\n";
    return head;
}

// The session stands before the path in RtspRequest; both are strings, so a swap would still
// compile.
std::string RtspRequestBuilder::BuildOptionsRequest(std::int32_t cseq) const {
    return BuildRequestHead({"OPTIONS", cseq, "", ""}) + "\r\n";
}

std::string RtspRequestBuilder::BuildDescribeRequest(std::int32_t cseq, const std::string& path) const {
    return BuildRequestHead({"DESCRIBE", cseq, "", path}) + "Accept: application/sdp\r\n\r\n";
}

// For the first track the session is empty and its header is left out. Ports 5000 and 5001 give
// client_port=5000-5001.
std::string RtspRequestBuilder::BuildSetupRequest(std::int32_t cseq, const RtspTransportRequest& transport,
                                                  const std::string& session) const {
    return BuildRequestHead({"SETUP", cseq, session, transport.control}) +
           StringFormat("Transport: RTP/AVP/UDP;unicast;client_port=%u-%u\r\n\r\n", transport.clientRtpPort,
                        transport.clientRtcpPort);
}

std::string RtspRequestBuilder::BuildPlayRequest(std::int32_t cseq, const std::string& session,
                                                 const std::string& path) const {
    return BuildRequestHead({"PLAY", cseq, session, path}) + "\r\n";
}

std::string RtspRequestBuilder::BuildPauseRequest(std::int32_t cseq, const std::string& session,
                                                  const std::string& path) const {
    return BuildRequestHead({"PAUSE", cseq, session, path}) + "\r\n";
}

// Takes no path: the Session header names what is to end.
std::string RtspRequestBuilder::BuildTeardownRequest(std::int32_t cseq, const std::string& session) const {
    return BuildRequestHead({"TEARDOWN", cseq, session, ""}) + "\r\n";
}
