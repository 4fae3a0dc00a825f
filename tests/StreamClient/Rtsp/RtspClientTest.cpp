/*
 * Checks RtspClient against scripted servers on the loopback address and, at the end, against a
 * real server process. Negotiate joins Connect and Setup, which together send OPTIONS, DESCRIBE
 * and a SETUP for each wanted track, and fill in the server's ports and the parsed description.
 * Play, Pause and Teardown need the session gained there. Most tests look at the requests the
 * server recorded or at the client's log.
 */
#include "StreamClient/Rtsp/RtspClient.h"

#include "StreamClient/Rtp/RtpSocketRunner.h"
#include "tests/support/LogWatch.h"
#include "tests/support/PlatformScope.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerProcess.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

// Two tracks with relative control names, which the client has to join to a base URL for its SETUP
// requests.
const std::string kDescription = "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=0\r\n"
                                 "m=audio 0 RTP/AVP 97\r\na=control:trackID=1\r\n";

void Plain(const ScriptedRequest& request) {
    request.AnswerPlainly(kDescription);
}

class RtspClientTest : public testing::Test {
protected:
    // Setup is not tried when Connect fails. On success it overwrites the fixture's serverPorts
    // and description, so a second negotiation replaces the results of the first.
    bool Negotiate(RtspClient& with, std::uint16_t port, const std::string& path = "cam") {
        return with.Connect("127.0.0.1", port, path) && with.Setup(clientPorts, serverPorts, description);
    }

    PlatformScope platform;
    LogWatch log;
    RtspClient client;
    // The order is video RTP, audio RTP, video RTCP, audio RTCP, so video gets 50000-50001 and
    // audio 50002-50003.
    TrackPorts clientPorts{50000, 50002, 50001, 50003};
    TrackPorts serverPorts;
    SDP description;
};

TEST_F(RtspClientTest, RequestsAreExactOnTheWire) {
    const ScriptedServer server(Plain);
    ASSERT_TRUE(Negotiate(client, server.Port()));
    // Asking for both media addresses the whole presentation with one request, asking for one
    // addresses just its track.
    EXPECT_TRUE(client.Play(true, true) && client.Pause(true, false) && client.Play(false, true) && client.Teardown());
    EXPECT_EQ(std::tuple(serverPorts.videoRtp, serverPorts.audioRtcp), std::tuple(6970, 6971));
    EXPECT_EQ(client.GetServerAddress(), LoopbackAddress());

    int cseq = 0;
    // Each call takes the next CSeq. That works because the elements of a braced list are
    // evaluated from left to right, so the calls below must stay in the order of the requests.
    const auto request = [&](const std::string& method, const std::string& path, const std::string& headers) {
        return method + " rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/" + path +
               " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq) + "\r\nUser-Agent: ZAV ERED ODAVUD\r\n" + headers +
               "\r\n";
    };
    const std::string session = "Session: 4711\r\n";
    const std::string transport = "Transport: RTP/AVP/UDP;unicast;client_port=";
    // The first SETUP has no Session header, because the session id only comes with its reply; the
    // requests after it carry the id.
    EXPECT_EQ(server.Requests(),
              (std::vector{request("OPTIONS", "", ""), request("DESCRIBE", "cam", "Accept: application/sdp\r\n"),
                           request("SETUP", "trackID=0", transport + "50000-50001\r\n"),
                           request("SETUP", "trackID=1", session + transport + "50002-50003\r\n"),
                           request("PLAY", "", session), request("PAUSE", "trackID=0", session),
                           request("PLAY", "trackID=1", session), request("TEARDOWN", "", session)}));
}

// The client negotiates with another server first, so it already holds a session id, which must
// not show up in the SETUP sent to the new server. Content-Base replaces the base of the request
// URLs, but the requests still go over the existing connection.
TEST_F(RtspClientTest, UnwantedMediumIsNotSetUpAndNoSessionIsCarriedOver) {
    const ScriptedServer server([](const ScriptedRequest& request) {
        request.AnswerPlainly(kDescription, "Content-Base: rtsp://elsewhere/base/\r\n");
    });
    const ScriptedServer earlier(Plain);
    ASSERT_TRUE(Negotiate(client, earlier.Port()));
    // Ports of 0 mark the video as unwanted, so audio alone is set up.
    clientPorts.videoRtp = clientPorts.videoRtcp = 0;
    ASSERT_TRUE(Negotiate(client, server.Port()) && client.Play(false, false));
    EXPECT_THAT(server.RequestLines(),
                ElementsAre("OPTIONS /", "DESCRIBE /cam", "SETUP /base/trackID=1", "PLAY /base/"));
    EXPECT_THAT(server.Requests()[2], testing::Not(testing::HasSubstr("Session")));
}

TEST_F(RtspClientTest, LongReplyInPiecesIsReadWhole) {
    const std::string padding = "i=" + std::string(3000, 'x') + "\r\n";
    const ScriptedServer server([&](const ScriptedRequest& request) {
        const std::string reply = request.Ok("", request.Is("DESCRIBE") ? padding + kDescription : "");
        // The padding alone makes more than 230 pieces of 13 bytes. The audio control name stands
        // at the very end of the description, so it is only found if the whole body was read.
        for (std::size_t at = 0; at < reply.size(); at += 13, std::this_thread::sleep_for(200us))
            request.connection.Send(reply.substr(at, 13));
    });
    ASSERT_TRUE(Negotiate(client, server.Port()));
    EXPECT_EQ(description.aac.control, "trackID=1");
}

// The negotiation uses CSeq 1 to 4, so PLAY has 5 and PAUSE 6. For PLAY the 200 with CSeq 4 must
// be skipped and the 455 with CSeq 5 must count. For PAUSE the stale 500 is skipped and the 200
// without a CSeq is taken as the answer.
TEST_F(RtspClientTest, LateReplyIsSkippedAndOneWithoutCSeqIsAccepted) {
    const ScriptedServer server([](const ScriptedRequest& request) {
        if (request.Is("PLAY"))
            request.connection.Send("RTSP/1.0 200 OK\r\nCSeq: 4\r\n\r\nRTSP/1.0 455 No\r\nCSeq: 5\r\n\r\n");
        else if (request.Is("PAUSE"))
            request.connection.Send("RTSP/1.0 500 No\r\nCSeq: 5\r\n\r\nRTSP/1.0 200 OK\r\n\r\n");
        else
            Plain(request);
    });
    ASSERT_TRUE(Negotiate(client, server.Port()));
    EXPECT_FALSE(client.Play(true, true));
    EXPECT_TRUE(log.Has("RtspClient::Request", "bad status code received from server: 455"));
    EXPECT_TRUE(log.Has("RtspClient::Play", "Failed to request PLAY"));
    EXPECT_TRUE(client.Pause(true, true));
}

TEST_F(RtspClientTest, MisbehavingServerGivesFalseAndAClearLine) {
    const auto endlessly = [](const std::string& text, std::chrono::milliseconds pause) {
        // Captures by value because the returned script outlives the arguments. The loop ends when
        // sending fails, that is, once the client has gone.
        return [=](const ScriptedRequest& request) {
            while (request.connection.Send(text))
                std::this_thread::sleep_for(pause);
        };
    };
    const std::string timedOut = "Failed to receive RTSP response. Error [10060]";
    // The endless rows show that the timeout covers the whole wait: neither dripping bytes nor a
    // stream of replies to CSeq 1, when DESCRIBE has CSeq 2, may extend it. A reply that is not
    // RTSP counts as status 0.
    for (const auto& [onDescribe, line] : std::vector<std::pair<ScriptedServer::Script, std::string>>{
             {[](const ScriptedRequest&) {}, timedOut},
             {endlessly("x", 5ms), timedOut},
             {endlessly("RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n", 1ms), timedOut},
             {endlessly(std::string(30000, 'x'), 0ms), "Failed to receive RTSP response - buffer is too small."},
             {[](const ScriptedRequest& request) { request.connection.Shutdown(); }, "connection was closed."},
             {[](const ScriptedRequest& request) { request.connection.Send("RTSP/1.0 404 No\r\n\r\n"); },
              "server: 404"},
             {[](const ScriptedRequest& request) { request.connection.Send("Hello\r\n\r\n"); }, "server: 0"},
         }) {
        const LogWatch own;
        const ScriptedServer server([&script = onDescribe](const ScriptedRequest& request) {
            request.Is("DESCRIBE") ? script(request) : Plain(request);
        });
        // Rows that should time out wait just a second; the others get ten, so that a slow machine
        // does not turn their error into a timeout.
        RtspClient impatient(line == timedOut ? 1s : 10s);
        EXPECT_FALSE(Negotiate(impatient, server.Port()));
        EXPECT_TRUE(own.Has(line) && own.Has("RtspClient::Setup", "Failed to request DESCRIBE")) << own.Text();
        // OPTIONS and DESCRIBE are all that was sent: after the failure no SETUP may follow.
        EXPECT_EQ(server.Requests().size(), 2U);
    }
}

TEST_F(RtspClientTest, ConnectingIsBoundedAndCanBeInterrupted) {
    const LoopbackSocket deaf(LoopbackSocket::Kind::Tcp);
    // The port is bound but nobody listens yet, so the attempt is refused at once instead of
    // timing out.
    EXPECT_FALSE(client.Connect("127.0.0.1", deaf.Port(), ""));
    EXPECT_TRUE(log.Has("RtspClient::Connect", "Failed to connect to server. Error [10061]"));

    // Once a listener's queue is full, further attempts get no answer at all.
    deaf.Listen(0);
    RtspClient impatient(200ms);
    // The first attempts may still find room in the queue and succeed, so they are repeated until
    // one fails.
    EXPECT_TRUE(WaitFor([&] { return !impatient.Connect("127.0.0.1", deaf.Port(), ""); }));
    EXPECT_TRUE(log.Has("Failed to connect to server. Error [10060]"));

    const std::stop_source stop;
    // The thread requests the stop through its own copy of the source, which shares its state with
    // the original. The jthread joins by itself at the end of the test.
    const std::jthread stopper([source = stop]() mutable {
        std::this_thread::sleep_for(50ms);
        source.request_stop();
    });
    // With a timeout of an hour, the test can only finish in reasonable time if the stop request
    // ends the attempt.
    EXPECT_FALSE(RtspClient(1h).Connect("127.0.0.1", deaf.Port(), "", stop.get_token()));
}

TEST_F(RtspClientTest, UnsafeHostOrPathSendsNothing) {
    const ScriptedServer server(Plain);
    // The host must be a full dotted IPv4 address, so names and short forms like 127.1 are
    // refused. The explicit length of 11 keeps the zero byte and the x after it in the string. A
    // line break in the path would otherwise end the request line and add a header of its own.
    for (const auto& [host, path] :
         std::vector<std::pair<std::string, std::string>>{{"localhost", ""},
                                                          {"", ""},
                                                          {"127.1", ""},
                                                          {std::string("127.0.0.1\0x", 11), ""},
                                                          {"127.0.0.1", "a\r\nX: y"},
                                                          {"127.0.0.1", "a\x7F"}}) {
        EXPECT_FALSE(client.Connect(host, server.Port(), path));
        EXPECT_FALSE(client.Setup(clientPorts, serverPorts, description));
    }
    // One line for each refused Connect; the Setup calls after them fail too, without adding to
    // this count.
    EXPECT_EQ(log.Count("Failed to connect to server."), 6);
    EXPECT_THAT(server.Requests(), testing::IsEmpty());
}

TEST_F(RtspClientTest, RequestsNeedASessionAndDisconnectEndsIt) {
    const ScriptedServer server(Plain);
    ASSERT_TRUE(Negotiate(client, server.Port()) && client.Disconnect());
    // All three calls are made, since || goes on as long as the result is false; the log checks
    // below depend on that.
    EXPECT_FALSE(client.Play(true, true) || client.Teardown() || client.Disconnect());
    EXPECT_TRUE(log.Has("RtspClient::Teardown", "Failed to Teardown - RTSP client-server not setup"));
    EXPECT_TRUE(log.Has("Failed to Disconnect - RTSP client not connected"));
}

TEST_F(RtspClientTest, RealServerSendsOrderedRtpBetweenPlayAndPause) {
    struct Receiver {
        std::atomic<int> count = 0;
        std::uint16_t last = 0;
        // Declared last so that it is destroyed before the counters its callback writes to.
        RtpSocketRunner runner;
    };
    const ServerProcess server;
    std::array<Receiver, 2> receivers;
    auto& [video, audio] = receivers;
    for (Receiver& receiver : receivers) {
        ASSERT_EQ(receiver.runner.Setup(), ErrorCode::Success);
        receiver.runner.onPacketReceived = [&receiver](RtpPacketPtr packet) {
            // The first packet has no predecessor and is accepted as it is; after that any gap
            // fails the test. Only the callback touches last, so unlike count it need not be
            // atomic.
            EXPECT_TRUE(receiver.count++ == 0 || packet->LostSince(receiver.last) == 0);
            receiver.last = packet->sequenceNumber;
        };
    }
    // The runners already have their ports from their own Setup, and these must be known before
    // the client announces them in its SETUP requests.
    clientPorts = {video.runner.GetRtpPort(), audio.runner.GetRtpPort(), video.runner.GetRtcpPort(),
                   audio.runner.GetRtcpPort()};
    ASSERT_TRUE(Negotiate(client, server.Port(), "cam/1"));
    EXPECT_EQ(std::tuple(description.h264.width, description.aac.clockRate, description.aac.sizeLength),
              std::tuple(320, 48000U, 13));
    // The server's ports are known only after the negotiation. Both runners are connected and
    // started before PLAY, so that the first packets find a receiver.
    video.runner.ConnectToAddress(client.GetServerAddress(), serverPorts.videoRtp, serverPorts.videoRtcp);
    audio.runner.ConnectToAddress(client.GetServerAddress(), serverPorts.audioRtp, serverPorts.audioRtcp);
    ASSERT_TRUE(video.runner.StartThread() && audio.runner.StartThread() && client.Play(true, true));
    EXPECT_TRUE(WaitFor([&] { return receivers[0].count > 70 && receivers[1].count > 10; }));

    ASSERT_TRUE(client.Pause(true, true));
    // Packets already under way may still arrive after the reply to PAUSE, so the total has to
    // settle rather than stand still at once.
    EXPECT_TRUE(FallsQuiet([&] { return receivers[0].count + receivers[1].count; }));
}

} // namespace
