// Plays a stream for some seconds, and saves its last picture and all its sound in the current folder.
//
//   usage: Player ADDRESS PORT PATH [SECONDS]

#include "MediaFiles.h"
#include "StreamClient/StreamClient.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The client is asked for this size and `SavePng` reads the picture by it, so both must use the
// same constants.
constexpr int kWidth = 640;
constexpr int kHeight = 360;

// Each callback has a thread of its own. `main` reads the counts at any time, and the rest after `Stop`.
std::atomic<int> pictureCount = 0;
std::atomic<int> soundCount = 0;
Bytes lastPicture;
Bytes sound;
int soundRate = 0;
int soundChannels = 0;

const char* NameOf(StreamClientStatus state) {
    // The names stand in the order of the enum's values, 0 to 6. A value outside them makes `at`
    // throw.
    constexpr std::array kNames{"Connecting",   "Connected", "Playing",      "Paused",
                                "Disconnected", "Ready",     "Disconnecting"};
    return kNames.at(static_cast<std::size_t>(state));
}

const char* NameOf(ErrorCode code) {
    // clang-format off
    switch (code) {
    case ErrorCode::Success: return "Success";
    case ErrorCode::IllegalStateError: return "IllegalStateError";
    case ErrorCode::InvalidArgument: return "InvalidArgument";
    case ErrorCode::SetupFailed: return "SetupFailed";
    case ErrorCode::AlreadyConnected: return "AlreadyConnected";
    case ErrorCode::NotReady: return "NotReady";
    case ErrorCode::WrongState: return "WrongState";
    case ErrorCode::ConnectionFailed: return "ConnectionFailed";
    case ErrorCode::RequestFailed: return "RequestFailed";
    case ErrorCode::MediaTypeFailed: return "MediaTypeFailed";
    case ErrorCode::StreamFailure: return "StreamFailure";
    case ErrorCode::RunnerFailed: return "RunnerFailed";
    }
    // clang-format on
    return "an unknown code";
}

void OnStateChanged(StreamClientStatus from, StreamClientStatus to, ErrorCode code) {
    std::printf("%s -> %s (%s)\n", NameOf(from), NameOf(to), NameOf(code));
}

// The bytes are valid only during a callback, so both copy them.
void OnPicture(const std::uint8_t* data, std::int32_t length) {
    // Replaces the picture before, so only the last one is left at the end.
    lastPicture.assign(data, data + length);
    ++pictureCount;
}

void OnSound(const std::uint8_t* data, std::int32_t length, std::int64_t /*timestamp*/, std::int32_t samplesPerSecond,
             std::int32_t numOfChannels, std::int32_t /*bitsPerSample*/) {
    // Sound is kept whole and grows with the playing time: 48,000 Hz in stereo adds 192,000 bytes
    // a second.
    sound.insert(sound.end(), data, data + length);
    // The file has one format for all its sound, which is that of the last block.
    soundRate = samplesPerSecond;
    soundChannels = numOfChannels;
    ++soundCount;
}

ErrorCode Play(const char* address, int port, const char* path, int seconds) {
    Core::StreamClient client;
    // The callbacks are set before `Connect`, so that they are in place for the first change of
    // state and the first picture.
    client.SetStateChangedEvent(OnStateChanged);
    client.SetVideoFrameReceivedEvent(OnPicture);
    client.SetAudioFrameReceivedEvent(OnSound);
    client.SetVideoOutputResolution(kWidth, kHeight);
    client.Setup(true, true);

    // One result runs through all the steps. A failure skips those that follow, but `Stop` is
    // reached in every case.
    ErrorCode result = client.Connect(address, port, path, false, "");
    if (result == ErrorCode::Success)
        result = client.Play(true, true);
    for (int second = 1; second <= seconds && result == ErrorCode::Success; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::printf("%d s: %d pictures, %d blocks of sound\n", second, pictureCount.load(), soundCount.load());
        // A stream that breaks off is noticed here within about a second, and ends the loop early
        // as a failure.
        if (client.GetCurrentState() != StreamClientStatus::Playing)
            result = ErrorCode::StreamFailure;
    }
    // Comes before the return because `main` then reads the picture and the sound without a lock.
    // The result goes along as the cause of the stop.
    client.Stop(result);
    return result;
}

int Fail(const char* reason) {
    std::fprintf(stderr, "Failed: %s\n", reason);
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv) {
    // The program's own name counts too, so 4 means three arguments.
    if (argc < 4)
        return Fail("give an address, a port, a path and, if you like, the seconds to play");
    // `atoi` gives 0 for text that is no number. With 0 seconds the loop does not run, and the
    // client stops right after it has started to play.
    const ErrorCode result = Play(argv[1], std::atoi(argv[2]), argv[3], argc > 4 ? std::atoi(argv[4]) : 5);
    // Files are written only if the stream has played to the end of the given time.
    if (result != ErrorCode::Success)
        return Fail(NameOf(result));
    // Either kind alone is enough: a stream without sound still gives a picture, and the other way
    // round. Only the file that has content is written.
    if (lastPicture.empty() && sound.empty())
        return Fail("nothing has arrived");
    if (!lastPicture.empty() && !SavePng("snapshot.png", lastPicture, kWidth, kHeight))
        return Fail("snapshot.png cannot be written");
    if (!sound.empty() && !SaveWav("audio.wav", sound, soundRate, soundChannels))
        return Fail("audio.wav cannot be written");
    return EXIT_SUCCESS;
}
