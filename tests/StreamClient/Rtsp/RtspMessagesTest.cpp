/*
 * Checks the text side of RTSP with fixed input and no network. Reply text is turned into a struct
 * of header values, received bytes are cut into whole replies, and a base address is joined with
 * an SDP control value to give request paths. The cases stand in tables of input and expected
 * result, and parser, framer and paths are each tested alone.
 */
#include "StreamClient/Rtsp/RtspPaths.h"
#include "StreamClient/Rtsp/RtspReplyFramer.h"
#include "StreamClient/Rtsp/RtspResponseMessage.h"
#include "tests/support/LogWatch.h"

#include <gmock/gmock.h>

namespace {

using namespace std::string_literals;

TEST(RtspResponseMessageTest, ReadsEveryHeaderThatItKnows) {
    // The first CSeq counts, while an empty Session does not block the later filled one.
    // Content-Length says 2, yet the body is all seven bytes after the blank line, because cutting
    // to length is not the parser's work.
    const auto reply = RtspResponseMessage::Parse(
        "RTSP/1.0 200\r\nCSeq: 2\r\nCseq: 5\r\nServer: Some Camera\r\nContent-Length: 2\r\nSession:\r\n"
        "Content-Base: rtsp://h/cam/\r\nContent-Type: application/sdp\r\nSession: 4711;timeout=60\r\n"
        "Transport: RTP/AVP;destination=10.0.0.2;client_port=4-5;server_port=6970-6971;ssrc=00000010;mode=\"PLAY\"\r\n"
        "\r\nv=0\r\n\r\n");
    EXPECT_EQ(
        std::tuple(reply.statusCode, reply.cseq, reply.server, reply.contentLength, reply.contentBase,
                   reply.contentType, reply.session, reply.body),
        std::tuple(200, 2, " Some Camera", 2, "rtsp://h/cam/", "application/sdp", "4711;timeout=60", "v=0\r\n\r\n"));
    // The eight-digit ssrc is read as hexadecimal, so 00000010 gives 16, and mode keeps its
    // quotes.
    const RtspTransport& transport = reply.transport;
    EXPECT_EQ(std::tuple(transport.destination, transport.clientRtpPort, transport.clientRtcpPort,
                         transport.serverRtpPort, transport.serverRtcpPort, transport.ssrc, transport.mode),
              std::tuple("10.0.0.2", 4, 5, 6970, 6971, 16U, "\"PLAY\""));

    // A port that is no number becomes 0. A lone server port of 10 implies 11 for RTCP. This
    // ten-digit ssrc is taken as decimal.
    const auto odd = RtspResponseMessage::ParseTransport("Transport: client_port=x-;server_port=10;ssrc=4000000000\r");
    EXPECT_EQ(std::tuple(odd.clientRtpPort, odd.serverRtpPort, odd.serverRtcpPort, odd.ssrc),
              std::tuple(0, 10, 11, 4000000000U));
}

TEST(RtspResponseMessageTest, MalformedResponseHasStatusZeroAndIsLogged) {
    // The second text lacks the blank line that ends the headers; the third has one, but its first
    // line is empty.
    for (const auto& [text, reason] : {std::pair("", "Response is empty."),
                                       {"RTSP/1.0 200 OK\r\n", "Failed to find end of response"},
                                       {"\n\r\n\r\n", "Failed to parse first lineStr of response"},
                                       {"HTTP/1.1 200 OK\r\n\r\n", "Bad response or protocol is not RTSP"},
                                       {"RTSP/1.1 200 OK\r\n\r\n", "Protocol/version is not supported"}}) {
        const LogWatch log;
        EXPECT_EQ(RtspResponseMessage::Parse(text).statusCode, 0);
        EXPECT_TRUE(log.Has("RtspResponseMessage::Parse", reason)) << reason;
    }
}

TEST(RtspReplyFramerTest, CutsWhatHasArrivedIntoReplies) {
    const std::string bare = "RTSP/1.0 200 OK\r\n\r\n";
    const std::string head = "RTSP/1.0 200 OK\r\ncontent-LENGTH:3\r\n\r\n";
    using Replies = std::vector<std::string>;
    // Two of three body bytes give nothing yet, and a trailing "RT" stays behind as the start of
    // the next reply. Bytes that begin no new reply stay with the one before, even beyond its
    // Content-Length. Line ends and zero bytes between replies are dropped; the s suffix keeps
    // those zeros in the string.
    for (const auto& [received, expected] : std::vector<std::pair<std::string, Replies>>{
             {head + "ab", {}},
             {head + "abc" + bare + bare + "RT", {head + "abc", bare, bare}},
             {bare + "v=0", {bare + "v=0"}},
             {head + "abcdef", {head + "abcdef"}},
             {"\r\n" + head + "abc\r\n\0"s + bare + "\0"s, {head + "abc", bare}},
         }) {
        RtspReplyFramer framer;
        framer.Append(received);
        Replies replies;
        while (const auto reply = framer.TakeReply())
            replies.push_back(*reply);
        EXPECT_EQ(replies, expected);
    }
}

TEST(RtspReplyFramerTest, LimitIs65535Bytes) {
    // The header takes 42 bytes once the last digit and two line ends are added, so a body of
    // 65493 makes exactly 65535 and one of 65494 is a byte too many.
    const std::string head = "RTSP/1.0 200 OK\r\nContent-Length: 6549";
    for (const auto& [lastDigit, fits] : {std::pair(3, true), {4, false}}) {
        RtspReplyFramer framer;
        framer.Append(head + std::to_string(lastDigit) + "\r\n\r\n");
        // The announced length is enough to tell, before a single body byte has come.
        EXPECT_EQ(framer.IsOverflowing(), !fits);
        framer.Append(std::string(65490 + lastDigit, 'x'));
        EXPECT_EQ(framer.TakeReply().value_or("").size(), fits ? 65535U : 0U);
    }
}

TEST(RtspPathsTest, ResolvesControlsAgainstTheBase) {
    // Each row holds base, control, track and presentation. A slash is put in only where the base
    // does not end in one, and a query stays part of the path. An absolute control replaces the
    // base, but only when the scheme stands at its start, in either case of letters.
    for (const auto& [base, control, track, presentation] : std::vector<std::array<const char*, 4>>{
             {"", "trackID=1", "trackID=1", ""},
             {"rtsp://10.0.0.5:554/", "trackID=1", "trackID=1", ""},
             {"10.0.0.5:554/", "trackID=1", "trackID=1", ""},
             {"rtsp://host", "*", "*", ""},
             {"rtsp://host/cam/", "stream=0", "cam/stream=0", "cam/"},
             {"rtsp://host/cam?channel=1", "track0", "cam?channel=1/track0", "cam?channel=1"},
             {"rtsp://host/cam", "*", "cam", "cam"},
             {"rtsp://host/cam/", "rtsp://elsewhere:1/other/track0?a=b", "other/track0?a=b", "cam/"},
             {"", "RTSP://host/other/track0", "other/track0", ""},
             {"/cam/", "t?from=rtsp://x/y", "cam/t?from=rtsp://x/y", "cam/"},
         }) {
        EXPECT_EQ(RtspPaths(base).Track(control), track);
        EXPECT_EQ(RtspPaths(base).Presentation(), presentation);
    }
}

} // namespace
