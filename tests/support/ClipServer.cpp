/*
 * Plays a programme to RTSP clients from packets that were made beforehand. SETUP creates a track
 * with its own UDP ports, PLAY starts a sending thread for each track, and other requests stop
 * those threads. A thread sends packets as their timestamps fall due. At the end of a round it
 * copies the programme again, with timestamps and sequence numbers that carry on, so that the
 * client gets one endless stream.
 */
#include "tests/support/ClipServer.h"

#include <condition_variable>

namespace {

/// Sends one medium to one client.
class Track {
public:
    Track(const Programme& programme, bool isVideo, std::uint16_t clientPort)
        : programme(programme), isVideo(isVideo), clientPort(clientPort) {}

    std::string Transport() const {
        return "Transport: RTP/AVP;server_port=" + std::to_string(rtp.Port()) + "-" + std::to_string(rtcp.Port()) +
               "\r\n";
    }

    void Play() {
        // A repeated PLAY leaves a running sender alone.
        if (!sender.joinable())
            sender = std::jthread([this](const std::stop_token& stop) { Send(stop); });
    }

    // Assigning an empty thread stops the old one and joins it. The position stays in the members,
    // so a later PLAY goes on with the next packet.
    void Pause() { sender = {}; }

private:
    void Send(const std::stop_token& stop) {
        std::mutex mutex;
        std::unique_lock lock(mutex);
        // The lock guards no data; the timer needs one to wait for the due time or an earlier
        // stop.
        std::condition_variable_any timer;
        const auto start = std::chrono::steady_clock::now();
        std::int64_t firstTick = -1;
        while (true) {
            if (next == round.size())
                NextRound();
            const TestPacket& packet = round[next];
            if (firstTick < 0)
                firstTick = packet.timestamp;
            // Ticks become microseconds: 3000 at 90 kHz are 33333. Start and first tick are taken
            // anew for each run of the thread, so a pause leaves no backlog to catch up on.
            const auto due = start + 1'000'000us * (packet.timestamp - firstTick) / (isVideo ? 90000 : 48000);
            if (due > std::chrono::steady_clock::now())
                timer.wait_until(lock, stop, due, [] { return false; });
            if (stop.stop_requested())
                return;
            if (isVideo && packet.marker && programme.onFrameSent)
                programme.onFrameSent(framesSent++);
            rtp.SendTo(clientPort, packet.Datagram());
            ++next;
        }
    }

    void NextRound() {
        round = (isVideo ? programme.video : programme.audio).packets;
        const std::uint32_t shift = nextTimestamp - round.front().timestamp;
        for (TestPacket& packet : round)
            packet.timestamp += shift;
        Renumber(round, nextSequence);
        // Read from the unimpaired packets, so that the numbers of the next round do not depend on
        // the impairment.
        nextSequence = static_cast<std::uint16_t>(round.back().sequence + 1);
        // Adds one picture at 30 a second, or one AAC frame of 1024 samples. Thirty pictures from
        // 0 end at 87000, so the next round starts at 90000.
        nextTimestamp = round.back().timestamp + (isVideo ? 3000 : 1024);
        if (programme.impairment > 0)
            round = Impair(round, programme.impairment, random);
        next = 0;
    }

    const Programme& programme;
    bool isVideo;
    std::uint16_t clientPort;
    LoopbackSocket rtp{LoopbackSocket::Kind::Udp};
    LoopbackSocket rtcp{LoopbackSocket::Kind::Udp};
    // Seeded by the port, so the same client port gets the same random numbers.
    std::mt19937 random{clientPort};

    TestPackets round;
    std::size_t next = 0;
    std::size_t framesSent = 0;
    std::uint16_t nextSequence = 65000;
    std::uint32_t nextTimestamp = 0;
    // Declared last and so destroyed first: the thread is joined before the sockets and packets
    // that it uses go.
    std::jthread sender;
};

std::string MediaSection(const RtpStream& stream, const std::string& control) {
    // Drops the session's own lines and keeps everything from the m= line on. A stream without a
    // medium gives no section.
    const std::size_t start = stream.description.find("\nm=");
    if (start == std::string::npos)
        return "";
    return stream.description.substr(start + 1) + "\r\na=control:" + control + "\r\n";
}

/// One client's session.
struct Session {
    // Declared before the tracks, which hold a plain reference to it and so must go first.
    std::shared_ptr<const Programme> programme;
    std::vector<std::shared_ptr<Track>> tracks;

    void operator()(const ScriptedRequest& request) {
        if (request.Is("SETUP")) {
            const bool isVideo = request.text.find("/video RTSP") != std::string::npos;
            const auto port = static_cast<std::uint16_t>(request.NumberAfter("client_port="));
            tracks.push_back(std::make_shared<Track>(*programme, isVideo, port));
            request.connection.Send(request.Ok("Session: 1\r\n" + tracks.back()->Transport()));
            return;
        }
        // Before SETUP there are no tracks, so an early request just gets its answer. On PLAY the
        // senders start ahead of the answer.
        for (const auto& track : tracks)
            request.Is("PLAY") ? track->Play() : track->Pause();
        request.AnswerPlainly("v=0\r\n" + MediaSection(programme->video, "video") +
                              MediaSection(programme->audio, "audio"));
    }
};

} // namespace

ClipServer::ClipServer(Programme programme)
    : ScriptedServer(Session{std::make_shared<Programme>(std::move(programme)), {}}) {}
