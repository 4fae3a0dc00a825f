/*
 * Plays one stream with several viewers in this process and works out the figures of a round. The
 * viewers count and time pictures in their callbacks, while `MeasureClients` waits for the counts
 * to reach its marks. The server, another process, notes its sending times in the mapped
 * `Timeline`. The two sides can be subtracted because the monotonic clock is the same for all
 * processes of a machine.
 */
#include "benchmarks/Measurement.h"

#include "tests/support/TestHost.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <list>
#include <thread>
#include <utility>

namespace {

double Milliseconds(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

double PeakMegabytes() {
    const std::string status = ReadText("/proc/self/status");
    // The line gives the peak in units of 1024 bytes, so 204800 becomes 209.7 MB. The 6 skips the
    // label, and `stod` the blanks after it.
    return std::stod(status.substr(status.find("VmHWM:") + 6)) * 1024 / 1e6;
}

/// A host that notes when each new picture comes.
struct Viewer {
    Viewer(int width, int height) {
        host->SetVideoOutputResolution(width, height);
        host.onPicture = [this](ByteSpan pixels) {
            if (std::exchange(previous, pixels.data()) == pixels.data()) // The same picture again.
                return;
            if (count < kPictures)
                cameAt[count] = WallTime();
            // Raised only after the time is stored, so whoever sees the new count also finds the
            // time.
            ++count;
        };
    }

    const std::uint8_t* previous = nullptr;
    std::atomic<std::size_t> count = 0;
    std::array<double, kPictures> cameAt{};
    // Declared last and so destroyed first, while the fields that its callback writes still exist.
    TestHost host;
};

} // namespace

Timeline& Timeline::Map(const std::string& file) {
    const int descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Gives a new file its full size, filled with zeros; touching a mapping beyond the end of its
    // file would kill the process.
    if (descriptor < 0 || ftruncate(descriptor, sizeof(Timeline)) != 0)
        throw std::runtime_error("Failed to open " + file);
    // Shared, so that what one process writes appears in the other. It is never unmapped, so the
    // reference holds until the process ends.
    return *static_cast<Timeline*>(mmap(nullptr, sizeof(Timeline), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0));
}

double WallTime() {
    return Milliseconds(CLOCK_MONOTONIC);
}

double CpuTime() {
    return Milliseconds(CLOCK_PROCESS_CPUTIME_ID);
}

double Median(std::vector<double> values) {
    std::ranges::sort(values);
    // Needs at least one value. Of an even number it takes the upper middle one: 1, 2, 3, 4 give
    // 3.
    return values[values.size() / 2];
}

Figures MeasureClients(std::uint16_t port, int clients, int width, int height, Timeline& timeline) {
    // A list never moves its elements, and the callbacks hold on to `this`.
    std::list<Viewer> viewers;
    for (int i = 0; i < clients; ++i)
        viewers.emplace_back(width, height);
    Viewer& first = viewers.front();
    const auto total = [&viewers] {
        std::size_t sum = 0;
        for (const Viewer& viewer : viewers)
            sum += viewer.count;
        return static_cast<double>(sum);
    };
    // Rarely, as the looking counts towards the CPU time.
    const auto awaitPicture = [&first](std::size_t number) {
        if (!WaitFor([&] { return first.count >= number || (std::this_thread::sleep_for(100ms), false); }))
            throw std::runtime_error("The pictures do not come");
    };

    // The server outlives the round, so its count is set back before any client connects.
    timeline.framesSent = 0;
    const double start = WallTime();
    for (const Viewer& viewer : viewers)
        viewer.host.Play(port, "", false, true);

    Figures figures;
    awaitPicture(kFirstMeasured);
    const double cpuBefore = CpuTime();
    const double picturesBefore = total();
    awaitPicture(kPictures);
    // Divided by the pictures that really came, for all viewers, as the coarse waiting lets the
    // count run past its mark.
    figures.cpu = (CpuTime() - cpuBefore) / (total() - picturesBefore);
    figures.firstPicture = first.cameAt.front() - start;

    std::vector<double> latencies;
    for (std::size_t i = kFirstMeasured; i < kPictures; ++i)
        latencies.push_back(first.cameAt[i] - timeline.sentAt[i]);
    figures.latency = Median(latencies);

    for (const Viewer& viewer : viewers)
        viewer.host->Pause(true, true);
    // With the streams paused, both counts come to rest. Pictures still on their way get up to 2
    // s; what is missing then counts as lost.
    WaitFor([&] { return total() == static_cast<double>(timeline.framesSent); }, 2s);
    figures.lost = static_cast<double>(timeline.framesSent) - total();

    first.host->Play(true, true);
    // Two new pictures show that the stream runs again, so `Stop` is timed on a playing client and
    // not a paused one.
    awaitPicture(first.count + 2);
    const double beforeStop = WallTime();
    first.host->Stop(ErrorCode::Success);
    figures.stop = WallTime() - beforeStop;
    figures.peakMegabytes = PeakMegabytes();
    return figures;
}
