#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The Transport header (RFC 2326, section 12.39).
struct RtspTransport {
    std::string destination;
    std::uint16_t clientRtpPort = 0;
    std::uint16_t clientRtcpPort = 0;
    std::uint16_t serverRtpPort = 0;
    std::uint16_t serverRtcpPort = 0;
    std::uint32_t ssrc = 0;
    std::string mode;
};

/// One RTSP/1.0 response. What is absent or cannot be read keeps its default.
struct RtspResponseMessage {
    std::int32_t statusCode = 0;
    std::uint16_t cseq = 0;
    std::string server;
    std::uint16_t contentLength = 0;
    std::string contentBase;
    std::string contentType;
    std::string body;    ///< Everything after the headers.
    std::string session; ///< With its parameters, such as ";timeout=60".
    RtspTransport transport;

    /// A text that is no RTSP/1.0 response is logged and gives status code 0.
    static RtspResponseMessage Parse(std::string_view text);
    static RtspTransport ParseTransport(std::string_view line);

    /// The CSeq of a response, whatever else is wrong with it; 0 when there is none to read.
    static std::uint16_t PeekCSeq(std::string_view text);
};
