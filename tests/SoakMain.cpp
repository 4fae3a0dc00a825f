// Plays over a bad network while clients are abused at random, a server is killed again and again, and callbacks
// stall. It fails on a damaged picture, on a hang, and unless threads, descriptors and memory end level.
//
//   usage: Soak SECONDS

#include "tests/support/ClipServer.h"
#include "tests/support/LogWatch.h"
#include "tests/support/PipelineDriver.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestHost.h"

#include <unistd.h>

#include <cstdio>
#include <set>

namespace {

constexpr double kImpairment = 0.02;
constexpr int kAbusers = 4;
constexpr std::size_t kHeapSlack = 256UL * 1024; // The metrics remember up to 4096 frames.

// Aborts the process from whichever thread finds the failure. Picture callbacks use it too, where
// a returned error would reach nobody.
void Require(bool condition, const char* what) {
    if (condition)
        return;
    std::fprintf(stderr, "Soak failed: %s\n", what);
    std::abort();
}

std::size_t HashOf(ByteSpan pixels) {
    return std::hash<std::string_view>()({reinterpret_cast<const char*>(pixels.data()), pixels.size()});
}

// The constructor collects the hashes of all clean pictures, after which `Run` may be called
// repeatedly. The set is then only read, so the viewers' callbacks share it without a lock. Ports
// and counters that several threads touch are atomic; `serversKilled` belongs to the thread that
// calls `Run`.
class Soak {
public:
    explicit Soak(std::string program) : program(std::move(program)) {
        for (const Clip& clip : videos) {
            const RtpStream stream = clip.PackedByFfmpeg();
            // The size must equal that of the viewers' pictures, as the hashes cover the scaled
            // pixels.
            PipelineDriver driver(stream.description, 160, 120);
            driver.Feed(stream.packets);
            Require(driver.AwaitPictures(30), "the clip decodes");
            for (const Picture& picture : driver.pictures)
                cleanPictures.insert(HashOf(picture.pixels));
        }
    }

    void Run(std::chrono::seconds duration) {
        // These servers live for the whole run. Locals are destroyed in reverse order: first the
        // abusers are stopped and joined, then the viewers go, and the servers last.
        const std::array lasting{ServerProcess(ServerCommand(0)), ServerProcess(ServerCommand(1))};
        std::array<TestHost, 4> viewers;
        for (std::size_t i = 0; i < viewers.size(); ++i) {
            viewers[i].onPicture = [this](ByteSpan pixels) {
                Require(cleanPictures.contains(HashOf(pixels)), "no picture is damaged");
                ++picturesChecked;
            };
            // Viewers 0 and 2 watch the first video, 1 and 3 the second.
            Require(viewers[i].Play(lasting[i % 2].Port()), "a viewer plays");
        }

        ports[0] = lasting[0].Port();
        ports[1] = lasting[1].Port();
        std::vector<std::jthread> abusers(kAbusers);
        for (std::jthread& abuser : abusers)
            abuser = std::jthread([this](const std::stop_token& stop) { Abuse(stop); });

        // Each round publishes the port of a new server and ends that server when `doomed` leaves
        // its scope. Until the next round overwrites `ports[2]`, abusers can pick a port whose
        // server is gone.
        for (const auto end = std::chrono::steady_clock::now() + duration; std::chrono::steady_clock::now() < end;) {
            const ServerProcess doomed(ServerCommand(serversKilled++ % 2));
            ports[2] = doomed.Port();
            std::this_thread::sleep_for(1500ms);
        }
        for (const TestHost& viewer : viewers)
            Require(viewer.AwaitSounds(1) && viewer.AwaitPictures(1), "the viewers still play");
    }

    void Report() const {
        std::printf("%d pictures checked, %d operations, %d stalls, %d servers killed\n", picturesChecked.load(),
                    operations.load(), stalls.load(), serversKilled);
    }

private:
    // `Step` casts a random number from 0 to 3 to this type, so a new value also needs a wider
    // range there.
    enum class Mischief : std::uint8_t { None, Stall, Stop, Throw };

    // The order must match `main`, which takes four arguments as a server's and reads the video
    // from `argv[2]` and the audio from `argv[3]`.
    std::vector<std::string> ServerCommand(int video) const {
        return {program, "serve", videos[video].File(), audio.File()};
    }

    void Abuse(const std::stop_token& stop) {
        std::mt19937 random(std::random_device{}());
        while (!stop.stop_requested()) {
            // Declared before the host because its callbacks refer to it until the host is
            // destroyed.
            std::atomic<Mischief> mischief = Mischief::None;
            TestHost host; // Destroyed in whatever state it has reached.
            // The raw pointer is captured so that a callback need not read `host.client` while the
            // host is being destroyed.
            host.onPicture = [&, client = host.client.get()](ByteSpan) { Misbehave(*client, mischief); };
            host.onSound = [&, client = host.client.get()](auto...) { Misbehave(*client, mischief); };
            for (auto steps = random() % 30; steps > 0; --steps, ++operations) {
                Step(host, mischief, random);
                std::this_thread::sleep_for(1ms * (random() % 80));
            }
        }
    }

    // A disconnected host is started again, on one of the three ports and with random media. In
    // one case of four a rival thread stops it within 3 ms. In other states one of seven actions
    // is drawn, the last being to do nothing.
    void Step(TestHost& host, std::atomic<Mischief>& mischief, std::mt19937& random) {
        const auto below = [&random](int limit) { return static_cast<int>(random() % limit); };
        if (host->GetCurrentState() == StreamClientStatus::Disconnected) {
            mischief = Mischief::None;
            // The destructor joins this thread on return, so its reference to `host` cannot
            // outlive the step.
            const std::jthread rival([&host, interrupts = below(4) == 0, delay = 1us * below(3000)] {
                std::this_thread::sleep_for(delay);
                if (interrupts)
                    host->Stop(ErrorCode::Success);
            });
            host.Play(ports[below(3)], "", below(4) != 0, below(4) != 0);
            return;
        }
        // clang-format off
        switch (below(7)) {
        case 0: host->Play(true, true); break;
        case 1: host->Pause(true, true); break;
        case 2: host->SetVideoOutputResolution(below(700), below(500)); break;
        case 3: host->SetPacketLossStrategy(PacketLossStrategy{below(2)}); break;
        case 4: mischief = static_cast<Mischief>(below(4)); break;
        case 5: host->Stop(ErrorCode::Success); break;
        default: break;
        }
        // clang-format on
    }

    // The exchange consumes a stall, so just one callback sleeps even if picture and sound arrive
    // together. Stop and Throw remain set until `Step` finds the client disconnected, so
    // exceptions can repeat until they end the stream.
    void Misbehave(Core::StreamClient& client, std::atomic<Mischief>& mischief) {
        if (Mischief stall = Mischief::Stall; mischief.compare_exchange_strong(stall, Mischief::None)) {
            // Now and then for long enough to fill the ring of 200.
            std::this_thread::sleep_for(++stalls % 50 == 0 ? 8s : 500ms);
        } else if (mischief == Mischief::Stop) {
            client.Stop(ErrorCode::Success);
        } else if (mischief == Mischief::Throw) {
            throw std::runtime_error("from the host");
        }
    }

    std::string program;
    const std::array<Clip, 2> videos{Clip::H264("-slices 2"), Clip::Vp8()};
    const Clip audio = Clip::Aac("sine=r=48000");
    std::set<std::size_t> cleanPictures;
    std::array<std::atomic<std::uint16_t>, 3> ports{};

    std::atomic<int> picturesChecked = 0;
    std::atomic<int> operations = 0;
    std::atomic<int> stalls = 0;
    int serversKilled = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 4) {
        const ClipServer server({Clip(argv[2]).PackedByFfmpeg(),
                                 Clip(argv[3]).PackedByFfmpeg("-packetsize 1200 -muxdelay 0"), kImpairment});
        ServerProcess::Serve(server.Port());
        return 0;
    }
    Require(argc == 2, "the seconds to run are given");
    const std::chrono::seconds duration(std::stoi(argv[1]));
    // The default action of SIGALRM ends the process. For 60 seconds the limit is 180, which
    // leaves room for decoding the clips, the first short run and the final wait.
    alarm(static_cast<unsigned>(duration.count()) + 120); // Ends a run that hangs.
    RedirectLog();

    Soak soak(std::filesystem::canonical("/proc/self/exe"));
    soak.Run(3s); // Whatever is built on first use.
    const ProcessUsage before = ProcessUsage::Now();
    soak.Run(duration);
    // Threads may need a moment to finish after their clients. The result is ignored because the
    // check below decides.
    WaitFor([&] { return ProcessUsage::Now().threads <= before.threads; });
    const ProcessUsage after = ProcessUsage::Now();

    soak.Report();
    std::printf("threads %td -> %td, descriptors %td -> %td, heap %zu -> %zu bytes\n", before.threads, after.threads,
                before.descriptors, after.descriptors, before.heapBytes, after.heapBytes);
    // `Require` may abort, which need not flush stdout, and the numbers matter most when it does.
    std::fflush(stdout);
    Require(after.threads <= before.threads && after.descriptors <= before.descriptors &&
                after.heapBytes <= before.heapBytes + kHeapSlack,
            "threads, descriptors and memory end level");
}
