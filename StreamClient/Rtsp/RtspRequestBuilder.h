#pragma once

#include <cstdint>
#include <string>

struct RtspRequest {
    std::string method;
    std::int32_t cseq = 0;
    std::string session; ///< Empty for no Session line.
    std::string path;    ///< What follows the "/" behind the port, written as it is.
};

/// What a SETUP asks for.
struct RtspTransportRequest {
    std::uint16_t clientRtpPort = 0;
    std::uint16_t clientRtcpPort = 0;
    std::string control; ///< The request's path.
};

/// Composes RTSP/1.0 requests (RFC 2326, section 6) to one server.
class RtspRequestBuilder {
public:
    RtspRequestBuilder(std::string host, std::uint16_t port, std::string userAgent);

    /// The request line and the common headers, without the closing empty line.
    std::string BuildRequestHead(const RtspRequest& request) const;

    std::string BuildOptionsRequest(std::int32_t cseq) const;
    std::string BuildDescribeRequest(std::int32_t cseq, const std::string& path) const;
    std::string BuildSetupRequest(std::int32_t cseq, const RtspTransportRequest& transport,
                                  const std::string& session) const;
    std::string BuildPlayRequest(std::int32_t cseq, const std::string& session, const std::string& path) const;
    std::string BuildPauseRequest(std::int32_t cseq, const std::string& session, const std::string& path) const;
    std::string BuildTeardownRequest(std::int32_t cseq, const std::string& session) const;

private:
    std::string host;
    std::string port;
    std::string userAgent;
};
