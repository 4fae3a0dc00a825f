/*
 * Reads an RTSP reply from front to back through one string view that shrinks as it goes: status
 * line, header lines, then whatever is left as the body. `Parse` checks the framing and the
 * protocol before it keeps anything, and hands the headers to a loop that it shares with
 * `PeekCSeq`, which skips those checks. Transport parameters are looked up by key instead, so
 * their order does not matter.
 */
#include "StreamClient/Rtsp/RtspResponseMessage.h"

#include "StreamCommon/Log.h"
#include "StreamCommon/TextScanning.h"

namespace {

/// Takes the header lines, and the empty line that ends them, off `text`.
void ReadHeaders(std::string_view& text, RtspResponseMessage& message) {
    // The test for empty text ends the loop for `PeekCSeq`, which does not require an empty line
    // to be there.
    while (!text.empty() && !text.starts_with("\r\n")) {
        std::string_view rest = TakeLine(text);
        const std::string_view name = TakeToken(rest);
        if (name == "Server:")
            message.server = rest;
        else if (name == "CSeq:")
            ReadNumberInto(message.cseq, rest);
        else if (name == "Content-Length:")
            ReadNumberInto(message.contentLength, rest);
        else if (name == "Content-Base:")
            message.contentBase = TakeToken(rest);
        else if (name == "Content-Type:")
            message.contentType = TakeToken(rest);
        else if (name == "Session:")
            message.session = TakeToken(rest);
        else if (name == "Transport:")
            message.transport = RtspResponseMessage::ParseTransport(rest);
    }
    TakeLine(text);
}

// Finds `key` anywhere in the line, so a key must not also be the tail of another parameter's
// name: "port=" would match within "client_port=".
std::string_view TransportValue(std::string_view line, std::string_view key) {
    const std::size_t position = line.find(key);
    if (position == std::string_view::npos)
        return {};
    line.remove_prefix(position + key.size());
    return TakeUntil(line, ';');
}

void ReadPorts(std::string_view range, std::uint16_t& rtpPort, std::uint16_t& rtcpPort) {
    // Takes "5000-" off the range, so that the next read sees only "5001". A lone "5000" leaves
    // the range empty, and RTCP becomes 5001.
    ReadNumberInto(rtpPort, TakeUntil(range, '-'));
    ReadNumberInto(rtcpPort, range);
    if (range.empty() && rtpPort != 0) // RFC 3550, section 11.
        rtcpPort = static_cast<std::uint16_t>(rtpPort + 1);
}

} // namespace

RtspResponseMessage RtspResponseMessage::Parse(std::string_view text) {
    if (text.empty())
        Log().Debug("Response is empty.");
    if (text.find("\r\n\r\n") == std::string_view::npos) {
        Log().Error("Failed to find end of response");
        return {};
    }
    if (text.starts_with('\n')) {
        Log().Error("Failed to parse first lineStr of response");
        return {};
    }

    std::string_view statusLine = TakeLine(text);
    const std::string_view protocol = TakeToken(statusLine);
    if (!protocol.starts_with("RTSP")) {
        Log().Error("Bad response or protocol is not RTSP");
        return {};
    }
    // Tested apart from the prefix for the sake of the log: "RTSP/2.0" gets here, "HTTP/1.1" does
    // not.
    if (protocol != "RTSP/1.0") {
        Log().Error("Protocol/version is not supported");
        return {};
    }

    RtspResponseMessage message;
    ReadNumberInto(message.statusCode, statusLine);
    ReadHeaders(text, message);
    message.body = text;
    return message;
}

RtspTransport RtspResponseMessage::ParseTransport(std::string_view line) {
    // Callers may pass more than the header's line, and the key search would run on into the lines
    // below.
    line = TakeLine(line);
    RtspTransport transport;
    transport.destination = TransportValue(line, "destination=");
    ReadPorts(TransportValue(line, "client_port="), transport.clientRtpPort, transport.clientRtcpPort);
    ReadPorts(TransportValue(line, "server_port="), transport.serverRtpPort, transport.serverRtcpPort);
    const std::string_view ssrc = TransportValue(line, "ssrc=");
    ReadNumberInto(transport.ssrc, ssrc, 16);
    if (transport.ssrc == 0) // Some servers write it in decimal, which shows only when it is too long for hexadecimal.
        ReadNumberInto(transport.ssrc, ssrc);
    transport.mode = TransportValue(line, "mode=");
    return transport;
}

// The status line goes through the header loop too, where its first word matches no header name.
std::uint16_t RtspResponseMessage::PeekCSeq(std::string_view text) {
    RtspResponseMessage message;
    ReadHeaders(text, message);
    return message.cseq;
}
