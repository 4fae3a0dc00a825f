/*
 * Drives whole clients against servers in the same process and checks the states they report, the
 * codes they end with and who may call what from which callback. A `TestHost` owns the client,
 * records its state changes and passes pictures and sounds to handlers that a test sets. Many
 * tests use atomic flags to bring a callback and another thread to a chosen point before one of
 * them stops or destroys the client. After each fixture test, `TearDown` checks that threads and
 * platform starts have been given back.
 */
#include "Platform/MediaFoundation.h"
#include "Platform/Winsock.h"
#include "StreamCommon/WrapAround.h"
#include "tests/support/ClipServer.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/LogWatch.h"
#include "tests/support/TestHost.h"

#include <gmock/gmock.h>

#include <future>
#include <set>

// States, failures, and stopping and destroying from wherever a host may.

namespace {

using enum StreamClientStatus;
using enum ErrorCode;
using testing::ElementsAre;

Programme SmallProgramme() {
    return {Clip::H264("", 10, "64x48").PackedByFfmpeg(),
            Clip::Aac("sine=r=48000").PackedByFfmpeg("-packetsize 1200 -muxdelay 0")};
}

// Expects the last two changes to be the way through Disconnecting to Disconnected, both with the
// given code. The state before Disconnecting is not compared, as it depends on where the stream
// ended. The size check comes first because `end()[-2]` needs two entries.
void ExpectEndedWith(const TestHost& host, ErrorCode code) {
    const auto changes = host.Changes();
    ASSERT_GE(changes.size(), 2U);
    EXPECT_EQ(std::tuple(changes.end()[-2].to, changes.end()[-2].code), std::tuple(Disconnecting, code));
    EXPECT_EQ(changes.back(), (StateChange{Disconnecting, Disconnected, code}));
}

// The order of the members matters: the log is there before the server starts, and the threads are
// counted once the server runs, which is why one is subtracted.
class LifecycleTest : public testing::Test {
protected:
    /// However a test has ended its clients, they have given back exactly what they took.
    void TearDown() override {
        // The server has to go first, as its thread is not part of `idleThreads`. The two platform
        // calls must then fail: a success would mean that some client left a start without its
        // shutdown.
        server.reset();
        EXPECT_TRUE(WaitFor([this] { return ProcessUsage::Now().threads <= idleThreads; }));
        EXPECT_NE(MFShutdown(), S_OK);
        EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    }

    std::uint16_t Port() const { return server->Port(); }

    LogWatch log;
    std::optional<ClipServer> server{SmallProgramme()};
    std::ptrdiff_t idleThreads = ProcessUsage::Now().threads - 1; ///< Less the server's own.
};

TEST_F(LifecycleTest, EveryRequestInEveryState) {
    // What a request returns, and the state the client is in as soon as it has returned.
    struct Outcome {
        ErrorCode result;
        StreamClientStatus state;
    };
    using Request = std::function<ErrorCode(Core::StreamClient&)>;
    // The first six follow the columns of the table. The seventh asks for no medium at all and has
    // no column, because it is expected to be an invalid argument in each state. `Stop` is given a
    // result with the comma operator to fit the signature.
    const std::vector<Request> requests{
        [](auto& client) { return client.Setup(true, true); },
        [this](auto& client) { return client.Connect("127.0.0.1", Port(), "", false, ""); },
        [](auto& client) { return client.Play(true, true); },
        [](auto& client) { return client.Pause(true, true); },
        [](auto& client) { return client.Stop(Success), Success; },
        [](auto& client) { return client.Decline(RequestFailed); },
        [](auto& client) { return client.Setup(false, false); },
    };
    // clang-format off
    const std::vector<std::pair<StreamClientStatus, std::array<Outcome, 6>>> table{
        // Setup, Connect, Play, and on the second line Pause, Stop, Decline.
        {Disconnected, {{{Success, Ready}, {NotReady, Disconnected}, {WrongState, Disconnected},
                         {WrongState, Disconnected}, {Success, Disconnected}, {NotReady, Disconnected}}}},
        {Ready, {{{WrongState, Ready}, {Success, Connected}, {WrongState, Ready},
                  {WrongState, Ready}, {Success, Disconnected}, {Success, Disconnected}}}},
        {Connecting, {{{WrongState, Connecting}, {NotReady, Connecting}, {WrongState, Connecting},
                       {WrongState, Connecting}, {Success, Disconnected}, {NotReady, Connecting}}}},
        {Connected, {{{WrongState, Connected}, {AlreadyConnected, Connected}, {Success, Playing},
                      {WrongState, Connected}, {Success, Disconnected}, {NotReady, Connected}}}},
        {Playing, {{{WrongState, Playing}, {NotReady, Playing}, {Success, Playing},
                    {Success, Paused}, {Success, Disconnected}, {NotReady, Playing}}}},
        {Paused, {{{WrongState, Paused}, {NotReady, Paused}, {Success, Playing},
                   {Success, Paused}, {Success, Disconnected}, {NotReady, Paused}}}},
        {Disconnecting, {{{WrongState, Disconnecting}, {NotReady, Disconnecting}, {WrongState, Disconnecting},
                          {WrongState, Disconnecting}, {Success, Disconnecting}, {NotReady, Disconnecting}}}},
    };
    // clang-format on

    // Each request is made from inside the callback of its state, which is the only way to meet the passing ones.
    for (const auto& [state, outcomes] : table) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const Outcome expected = i < outcomes.size() ? outcomes[i] : Outcome{InvalidArgument, state};
            TestHost host;
            bool asked = false;
            host.onState = [&](const StateChange& change) {
                // `asked` is set only when the state matches, so the request is made once, on
                // first arrival. Changes that the request itself causes come back here and are
                // ignored.
                if (change.to != state || std::exchange(asked, true))
                    return;
                const std::size_t changes = host.Changes().size();
                const ErrorCode result = requests[i](*host.client);
                // The third value tells whether the request caused no state change. Stop in Ready
                // must add changes, while Play in Playing must succeed without one.
                EXPECT_EQ(std::tuple(result, host->GetCurrentState(), host.Changes().size() == changes),
                          std::tuple(expected.result, expected.state, expected.state == state))
                    << "request " << i << " in state " << static_cast<int>(state);
            };
            // These calls lead through all the states of the table, Disconnected being reported
            // last, so `asked` must be true in the end.
            host.Play(Port());
            host->Pause(true, true);
            host->Stop(Success);
            EXPECT_TRUE(asked);
        }
    }
}

TEST_F(LifecycleTest, RefusedSetupStillChoosesTheMediaAndDeclinePassesItsCodeOn) {
    TestHost host;
    host->Setup(true, false);
    host->Decline(RequestFailed);
    EXPECT_EQ(host.Changes().back(), (StateChange{Ready, Disconnected, RequestFailed}));
    host->Setup(true, false);
    // The client is already Ready, so the setup made by the host's `Connect` is refused. That its
    // choice counts all the same shows in the requests, which set up the video alone.
    ASSERT_EQ(host.Connect(Port(), "", false, true), Success);
    EXPECT_THAT(server->RequestLines(), ElementsAre("OPTIONS /", "DESCRIBE /", "SETUP /video"));
}

TEST_F(LifecycleTest, FailedConnectEndsDisconnectedWithItsCode) {
    const LoopbackSocket deaf(LoopbackSocket::Kind::Tcp);
    const ScriptedServer unplayable([](const ScriptedRequest& request) {
        request.AnswerPlainly("m=video 0\r\na=rtpmap:96 H265/90000\r\nm=audio 0\r\na=rtpmap:0 PCMU/8000\r\n");
    });
    TestHost host;
    // The first server does not listen, the second offers only formats the client cannot play. One
    // host meets both, so a failed connect must also leave the client fit for another.
    for (const auto& [port, code] : {std::pair(deaf.Port(), ConnectionFailed), {unplayable.Port(), SetupFailed}}) {
        EXPECT_EQ(host.Connect(port), code);
        ExpectEndedWith(host, code);
    }
    EXPECT_TRUE(log.Has("VideoControl::Setup", "Codec is none"));
    EXPECT_TRUE(log.Has("AudioControl::Setup", "Failed to setup codec pipepline"));
}

// The server offers video only, though both media are asked for. It refuses PLAY, and the client
// reports this to the caller but remains in Playing.
TEST_F(LifecycleTest, OneMediumIsEnoughAndARefusedPlayKeepsItsState) {
    const ScriptedServer videoOnly([](const ScriptedRequest& request) {
        if (request.Is("PLAY"))
            request.connection.Send("RTSP/1.0 500 No\r\n\r\n");
        else
            request.AnswerPlainly("m=video 0\r\na=rtpmap:96 VP8/90000\r\n");
    });
    TestHost host;
    ASSERT_EQ(host.Connect(videoOnly.Port()), Success);
    EXPECT_EQ(host->Play(true, true), RequestFailed);
    EXPECT_EQ(host->GetCurrentState(), Playing);
}

TEST_F(LifecycleTest, LossStrategyDecidesWhatFollowsABrokenFrameAndIsKept) {
    // Small packets spread a frame over several of them, so losing one damages the frame instead
    // of removing it whole.
    RtpStream video = Clip::H264("", 10).PackedByFfmpeg("-packetsize 300");
    const std::uint32_t fourth = video.packets.front().timestamp + 8000;
    // Removes the first packet whose timestamp lies beyond the computed one. `Distance` is used
    // instead of a plain comparison because RTP timestamps wrap around.
    video.packets.erase(std::ranges::find_if(
        video.packets, [&](const TestPacket& packet) { return Distance(fourth, packet.timestamp) > 0; }));
    const ClipServer lossy({video});

    std::atomic<std::size_t> different = 0;
    // Touched by the picture callback without a lock. The test thread reads only the atomic count
    // while the stream runs.
    std::set<Bytes> seen;
    TestHost host;
    host.onPicture = [&](ByteSpan picture) {
        seen.emplace(picture.begin(), picture.end());
        different = seen.size();
    };
    ASSERT_TRUE(host.Play(lossy.Port(), "", false) && host.AwaitPictures(15));
    // Fifteen pictures with at most three different ones show that the clip repeats and that
    // nothing after the broken frame is shown. With DropFrame the later frames appear as well, so
    // at least nine differ.
    EXPECT_LE(different, 3U);
    host->SetPacketLossStrategy(PacketLossStrategy::DropFrame);
    EXPECT_TRUE(WaitFor([&] { return different >= 9; }));

    // The stream must have stopped before `seen` is cleared here. The strategy is not set again,
    // so nine different pictures on the new connection prove that it was kept.
    host->Stop(Success);
    seen.clear();
    different = 0;
    EXPECT_TRUE(host.Play(lossy.Port(), "", false) && WaitFor([&] { return different >= 9; }));
}

// Two clients share the platform's start count. The second one never completes a start, so neither
// its stop nor its failed connect may take away the start of the first. If it did, the shutdown of
// the playing client would fail and be logged.
TEST_F(LifecycleTest, ClientThatStartedNothingEndsNothingForOthers) {
    TestHost playing;
    ASSERT_EQ(playing.Connect(Port()), Success);
    {
        TestHost other;
        other->Setup(true, true);
        other->Stop(Success);
        FakePlatform platform;
        platform.Fail({}, "MFStartup");
        EXPECT_EQ(other.Connect(Port()), SetupFailed);
        EXPECT_TRUE(log.Has("MainController::Run", "Failed to start Media Foundation"));
    }
    playing.client.reset();
    EXPECT_FALSE(log.Has("Failed to shutdown"));
}

TEST_F(LifecycleTest, StopInterruptsEveryRequestThatWaitsForTheServer) {
    for (const std::string silentAt : {"OPTIONS", "SETUP", "PLAY"}) {
        const ScriptedServer silent([&](const ScriptedRequest& request) {
            if (!request.Is(silentAt))
                request.AnswerPlainly("m=video 0\r\na=rtpmap:96 VP8/90000\r\n");
        });
        TestHost host;
        auto played = std::async(std::launch::async, [&] { return host.Play(silent.Port()); });
        // Stops only once the request that stays unanswered has arrived, so `Play` is waiting for
        // its answer.
        ASSERT_TRUE(
            WaitFor([&] { return !silent.Requests().empty() && silent.Requests().back().starts_with(silentAt); }));
        host->Stop(InvalidArgument);
        EXPECT_FALSE(played.get());
        ExpectEndedWith(host, InvalidArgument);
    }
    // 10060 is the Winsock code for a timeout: the waits must be ended by the stop and not by
    // running out of time.
    EXPECT_FALSE(log.Has("Error [10060]"));
}

// The callback stops the attempt and prepares a new one while the outer `Connect` is still
// running. That call must notice that the attempt is no longer its own: it fails, leaves the new
// Ready state alone and sends nothing.
TEST_F(LifecycleTest, ConnectThatIsStoppedFromItsCallbackFailsAndSparesTheNextSetup) {
    TestHost host;
    host.onState = [&](const StateChange& change) {
        if (change.to == Connecting) {
            host->Stop(Success);
            host->Setup(true, true);
        }
    };
    EXPECT_EQ(host.Connect(Port()), WrongState);
    EXPECT_EQ(host->GetCurrentState(), Ready);
    EXPECT_THAT(server->Requests(), testing::IsEmpty());
}

TEST_F(LifecycleTest, InterruptedConnectSparesTheConnectionThatFollowsIt) {
    const ScriptedServer silent([](const ScriptedRequest&) {});
    for (int attempt = 0; attempt < 20; ++attempt) { // The old `Connect` wakes beside the new one.
        TestHost host;
        auto interrupted = std::async(std::launch::async, [&] { return host.Connect(silent.Port()); });
        // The silent server keeps the requests of earlier attempts, so a count above `attempt`
        // means that this attempt's request has arrived.
        ASSERT_TRUE(WaitFor([&] { return std::ssize(silent.Requests()) > attempt; }));
        host.onState = [&](const StateChange& change) {
            // The code is compared too, so only the stop below starts the second connection. The
            // end of that connection, which has another code, does not start a third.
            if (change == StateChange{Disconnecting, Disconnected, InvalidArgument}) {
                EXPECT_TRUE(host.Play(Port()));
            }
        };
        host->Stop(InvalidArgument);
        EXPECT_NE(interrupted.get(), Success);
        ASSERT_EQ(host->GetCurrentState(), Playing);
        EXPECT_TRUE(host.AwaitPictures(1));
    }
}

TEST_F(LifecycleTest, SizeOutOfRangeIsRefusedInEveryState) {
    // The parameter sets are left out of the description and repeated in the stream, so the
    // decoder must take them from there.
    const ClipServer setsInBand(
        {Clip::H264("-x264-params repeat-headers=1", 10, "64x48").PackedByFfmpeg().WithoutSprop()});
    TestHost host;
    host.onState = [client = host.client.get()](const StateChange&) {
        // Width and height must each lie between 1 and 8192. Each pair breaks one limit, and the
        // picture size checked below shows that a refused size changes nothing.
        for (const auto& [width, height] : {std::pair(0, 1), {1, -1}, {8193, 1}, {1, 8193}})
            EXPECT_EQ(client->SetVideoOutputResolution(width, height), MediaTypeFailed);
    };
    host.onPicture = [](ByteSpan picture) { EXPECT_EQ(picture.size(), 160U * 120 * 3); };
    for (int connection = 0; connection < 2; ++connection) {
        ASSERT_TRUE(host.Play(setsInBand.Port(), "", false) && host.AwaitPictures(1));
        host->Stop(Success);
    }
    EXPECT_EQ(host->SetVideoOutputResolution(8192, 1), Success);
}

TEST_F(LifecycleTest, StopFromBothFrameCallbacksAtOnceIsTheLastThatIsHeard) {
    TestHost host;
    std::atomic<int> inside = 0;
    std::atomic<int> returned = 0;
    // Neither callback goes on before the other has arrived, so both call `Stop` at the same time.
    // If each stop waited for the other's thread, both would hang until the timeout that is looked
    // for in the log.
    const auto stopTogether = [&] {
        ++inside;
        EXPECT_TRUE(WaitFor([&] { return inside == 2; }));
        host->Stop(InvalidArgument);
        ++returned;
    };
    host.onPicture = [&](ByteSpan) { stopTogether(); };
    host.onSound = [&](auto...) { stopTogether(); };
    host.Play(Port());
    ASSERT_TRUE(WaitFor([&] { return returned == 2; }));
    ExpectEndedWith(host, InvalidArgument);
    // Waits 250 ms in the hope of failing: a third callback would raise `inside` above 2.
    EXPECT_FALSE(WaitFor([&] { return inside > 2; }, 250ms) || log.Has("Not all threads were finished"));
}

TEST_F(LifecycleTest, FrameCallbackMayStopAndConnectAgain) {
    TestHost host;
    std::promise<void> played;
    host.onPicture = [&, ready = played.get_future().share()](ByteSpan picture) {
        if (host.pictures != 1)
            return;
        // Waits until the first `Play` has returned, as an earlier stop could make that call fail.
        ready.wait();
        const Bytes before(picture.begin(), picture.end());
        host->Stop(Success);
        EXPECT_TRUE(host.Play(Port()) && host.AwaitPictures(3));
        // The frame must stay readable until its callback returns, even though the same client has
        // meanwhile been stopped, reconnected and shown new pictures.
        EXPECT_TRUE(std::ranges::equal(picture, before));
    };
    EXPECT_TRUE(host.Play(Port()));
    played.set_value();
    EXPECT_TRUE(host.AwaitPictures(10));
}

// The callback holds its picture longer than the 20000 ms that `Stop` waits for the threads.
// `Stop` then gives up and logs it, but the picture must keep its content until the callback is
// released.
TEST_F(LifecycleTest, StalledCallbackKeepsItsFrameBeyondTheTimeOut) {
    TestHost host;
    std::atomic<bool> released = false;
    host.onPicture = [&](ByteSpan picture) {
        const Bytes before(picture.begin(), picture.end());
        WaitFor([&] { return released.load(); }, 120s);
        EXPECT_TRUE(std::ranges::equal(picture, before));
    };
    ASSERT_TRUE(host.Play(Port()) && WaitFor([&] { return host.pictures == 1; }));
    host->Stop(Success);
    EXPECT_TRUE(log.Has("VideoControl::Stop", "Not all threads were finished within 20000 ms"));
    released = true;
    host.client.reset();
    EXPECT_EQ(host.pictures, 1);
}

TEST_F(LifecycleTest, TenthExceptionFromAFrameCallbackEndsTheStreamEvenIfTheStateCallbackThrowsToo) {
    // Each pass plays one medium, so the ten exceptions all come from the same callback. One
    // throws a standard exception and the other an int, and both kinds must be caught.
    for (const bool video : {true, false}) {
        TestHost host;
        host.onPicture = [](ByteSpan) { throw std::runtime_error("from the host"); };
        host.onSound = [](auto...) { throw 42; };
        host.onState = [](const StateChange& change) {
            if (change.code == StreamFailure)
                throw 42;
        };
        host.Play(Port(), "", !video, video);
        ASSERT_TRUE(host.AwaitState(Disconnected));
        ExpectEndedWith(host, StreamFailure);
        // Nine exceptions are tolerated. The tenth ends the stream, and no further frame may be
        // delivered after it.
        EXPECT_EQ(host.pictures + host.sounds, 10);
    }
    EXPECT_EQ(log.Count("Stopping stream due to error."), 2);
}

TEST_F(LifecycleTest, FailingDecoderEndsTheStream) {
    FakePlatform platform;
    platform.interceptedClass = CLSID_CMSH264DecoderMFT;
    // The throw stands in a conditional expression, whose type is then that of `S_OK`. So only the
    // call named FLUSH fails, and it does so with an exception instead of an error code.
    platform.intercept = [](const std::string& call) { return call == "FLUSH" ? throw std::bad_alloc() : S_OK; };
    for (int attempt = 0; attempt < 20; ++attempt) { // The failure races with the end of `Connect`.
        TestHost host;
        // The result is not checked because the decoder may fail before or after this call
        // returns.
        host.Connect(Port());
        ASSERT_TRUE(WaitFor([&] { return host->GetCurrentState() == Disconnected; }));
        EXPECT_THAT(host.Changes(), testing::Contains(testing::Field(&StateChange::code, StreamFailure)));
    }
    EXPECT_TRUE(log.Has("H264CodecPipeline::OnRunnerErrorOccurred", "Error occurred: 104017"));
}

TEST_F(LifecycleTest, ClientMayBeDestroyedInsideTheDisconnectedCallback) {
    const LoopbackSocket deaf(LoopbackSocket::Kind::Tcp);
    // The end is reported in three ways: from the caller's `Stop`, from inside a failing
    // `Connect`, and after a sound callback has thrown often enough. In each, the client is
    // destroyed while its own callback is still running.
    for (const std::string cause : {"stop", "failed connect", "runner failure"}) {
        TestHost host;
        std::atomic<bool> armed = false;
        std::atomic<bool> destroyed = false;
        host.onSound = [&](auto...) { armed ? throw 42 : void(); };
        host.onState = [&](const StateChange& change) {
            if (change.to == Disconnected) {
                host.client.reset();
                destroyed = true;
            }
        };
        EXPECT_EQ(host.Play(cause == "failed connect" ? deaf.Port() : Port()), cause != "failed connect");
        if (cause == "stop")
            host->Stop(Success);
        armed = true;
        EXPECT_TRUE(WaitFor([&] { return destroyed.load(); })) << cause;
    }
}

TEST_F(LifecycleTest, DestructionWaitsForACallbackOnAnotherThreadAndLetsItBeginNoConnection) {
    for (const std::string callback : {"frame", "state of a failure", "state in a frame callback"}) {
        SCOPED_TRACE(callback);
        TestHost host;
        // The callbacks use this reference because `host.client` is being reset by the test thread
        // at the same time.
        Core::StreamClient& client = *host.client;
        std::atomic<bool> armed = false;
        std::atomic<bool> inside = false;
        std::atomic<bool> destroyed = false;
        const auto lingerAndReconnect = [&] {
            inside = true;
            // Holds the callback for 1.5 s, during which the destruction on the test thread must
            // not finish. The client must then refuse both setup and connect, or it would start a
            // stream while being destroyed.
            ASSERT_FALSE(WaitFor([&] { return destroyed.load(); }, 1500ms));
            EXPECT_EQ(client.Setup(true, true), WrongState);
            EXPECT_EQ(client.Connect("127.0.0.1", Port(), "", false, ""), NotReady);
        };
        host.onPicture = [&](ByteSpan) {
            if (!armed)
                return;
            // In the failure case the callback throws on each frame until the stream ends, and the
            // state callback lingers. Otherwise it stops the client, and the lingering happens
            // either here or in the state callback that the stop calls.
            callback == "state of a failure" ? throw 42 : client.Stop(Success);
            if (callback == "frame")
                lingerAndReconnect();
        };
        host.onState = [&](const StateChange& change) {
            if (change.to == Disconnected && callback != "frame")
                lingerAndReconnect();
        };
        ASSERT_TRUE(host.Play(Port()));
        armed = true;
        ASSERT_TRUE(WaitFor([&] { return inside.load(); }));
        host.client.reset();
        destroyed = true;
        // Lets the state callbacks finish before the flags they refer to leave the scope.
        host.AwaitStateCallbacks();
    }
}

TEST_F(LifecycleTest, DestructionEndsAConnectThatAFrameCallbackHasBegun) {
    for (int attempt = 0; attempt < 40; ++attempt) { // It meets every step of the `Connect`.
        std::atomic<bool> armed = false;
        std::promise<void> ready;
        const std::future<void> isReady = ready.get_future();
        TestHost host;
        host.onSound = [&, client = host.client.get()](auto...) {
            // The exchange lets just one sound callback through, so later ones do not begin
            // another connection.
            if (!armed.exchange(false))
                return;
            client->Stop(Success);
            client->Setup(true, true);
            ready.set_value();
            client->Connect("127.0.0.1", Port(), "", false, "");
        };
        ASSERT_TRUE(host.Play(Port()));
        armed = true;
        ASSERT_EQ(isReady.wait_for(30s), std::future_status::ready);
        // The delay grows with the square of the attempt, from 0 to 39 * 39 * 2 = 3042
        // microseconds. The short delays lie close together, the long ones further apart.
        std::this_thread::sleep_for(attempt * attempt * 2us);
        host.client.reset();
    }
}

// The client is destroyed in the sound callback or in the state callback of a stop, while a
// picture callback is held on another thread. That callback waits until the destruction has begun
// and then lingers up to 200 ms. `inside` must be false once `reset` returns, so a destruction
// that did not wait would be caught.
TEST_F(LifecycleTest, DestructionInsideACallbackWaitsForTheFrameCallbackOfAnotherThread) {
    for (const bool insideSound : {false, true}) {
        TestHost host;
        std::atomic<bool> armed = false;
        std::atomic<bool> inside = false;
        std::atomic<bool> destroying = false;
        std::atomic<bool> destroyed = false;
        const auto destroy = [&] {
            destroying = true;
            host.client.reset();
            EXPECT_FALSE(inside);
            destroyed = true;
        };
        host.onPicture = [&](ByteSpan) {
            if (!armed.exchange(false))
                return;
            inside = true;
            WaitFor([&] { return destroying.load(); });
            WaitFor([&] { return destroyed.load(); }, 200ms);
            inside = false;
        };
        host.onSound = [&](auto...) {
            if (insideSound && inside)
                destroy();
        };
        host.onState = [&](const StateChange& change) {
            if (!insideSound && change.to == Disconnecting)
                destroy();
        };
        ASSERT_TRUE(host.Play(Port()));
        armed = true;
        if (!insideSound && WaitFor([&] { return inside.load(); }))
            host->Stop(Success);
        ASSERT_TRUE(WaitFor([&] { return destroyed.load(); }));
        // In the sound callback the destruction itself ends the stream and reports it to the end.
        // In the state callback the client is destroyed during Disconnecting, so Disconnected is
        // not reported any more.
        EXPECT_EQ(host.Changes().back().to, insideSound ? Disconnected : Disconnecting);
    }
}

TEST_F(LifecycleTest, DestroyingStopsTheStreamEvenIfTheHostConnectsAgain) {
    TestHost host;
    host.onState = [&, client = host.client.get()](const StateChange& change) {
        if (change.to == Disconnected && client->Setup(true, true) == Success)
            client->Connect("127.0.0.1", Port(), "", false, "");
    };
    ASSERT_TRUE(host.Play(Port()) && host.AwaitPictures(1));
    // Taken before the destruction, so the comparison at the end shows that neither the callback's
    // attempt to reconnect nor anything else has sent a request.
    const auto requests = server->Requests();
    host.client.reset();
    ExpectEndedWith(host, Success);
    EXPECT_FALSE(
        WaitFor([&, calls = host.pictures + host.sounds] { return host.pictures + host.sounds > calls; }, 200ms));
    EXPECT_EQ(server->Requests(), requests);
}

TEST(ExitTest, ProcessMayExitWhileAClientPlays) {
    const auto playAndExit = [](bool fromCallback) {
        static const ClipServer server(SmallProgramme());
        // `std::exit` destroys static objects but not the locals of running functions. One client
        // is thus destroyed during the exit and the other is still playing when the process ends.
        // The server was constructed before the static host and so is destroyed after it.
        static TestHost destroyedAtExit;
        TestHost neverDestroyed;
        std::atomic<bool> armed = false;
        destroyedAtExit.onPicture = [&](ByteSpan) { armed ? std::exit(0) : void(); };
        if (!neverDestroyed.Play(server.Port()) || !destroyedAtExit.Play(server.Port()) ||
            !neverDestroyed.AwaitSounds(3))
            std::exit(1);
        armed = fromCallback;
        fromCallback ? std::this_thread::sleep_for(60s) : std::exit(0);
    };
    // In this style the child process starts the test program anew instead of continuing from a
    // fork, which matters for code that uses threads. The pattern requires that the child writes
    // nothing to stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(playAndExit(false), testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(playAndExit(true), testing::ExitedWithCode(0), "^$");
}

} // namespace
