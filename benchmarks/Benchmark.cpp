// Compares the client with the floor that the decoder sets. The server and each round of the client run in processes
// of their own, which are this program again.
//
//   usage: Benchmark [ROUNDS]

#include "StreamCommon/StringFormat.h"
#include "benchmarks/Measurement.h"
#include "tests/support/ClipServer.h"
#include "tests/support/LogWatch.h"
#include "tests/support/ServerProcess.h"

#include <cstdio>
#include <cstring>

namespace {

using Rounds = std::vector<Figures>;

double MedianOf(const Rounds& rounds, double Figures::* figure) {
    std::vector<double> values;
    for (const Figures& round : rounds)
        values.push_back(round.*figure);
    return Median(values);
}

/// Each round is compared with the one made right beside it, so that the machine's moods cancel out.
double MedianCpuRatio(const Rounds& rounds, const Rounds& references) {
    // Pairs are matched by index, so both lists need the same length. CPU costs of 6 and 9 ms
    // against 3 and 3 ms give the ratios 2 and 3, whatever the other rounds took.
    std::vector<double> ratios(rounds.size());
    for (std::size_t i = 0; i < rounds.size(); ++i)
        ratios[i] = rounds[i].cpu / references[i].cpu;
    return Median(ratios);
}

double TotalLost(const Rounds& rounds) {
    double lost = 0;
    for (const Figures& round : rounds)
        lost += round.lost;
    return lost;
}

/// A clip on a server of its own.
class Stage {
public:
    explicit Stage(const Clip& clip) : server({program, "serve", clip.File(), timeline}) {}

    Figures Play(int clients, int width, int height) const {
        // These are the six words by which `main` knows the "play" role. The client gets a fresh
        // process each round, so its CPU time and peak memory hold nothing of earlier rounds.
        const std::string output = RunCommand(StringFormat("'%s' play %d %d %d %d '%s'", program.c_str(), server.Port(),
                                                           clients, width, height, timeline.c_str()));
        Figures figures;
        // The child writes the struct as raw bytes. Both ends are the same executable, so the
        // layout agrees. If nothing comes back, the figures stay 0.
        std::memcpy(&figures, output.data(), std::min(output.size(), sizeof figures));
        return figures;
    }

private:
    // The order of these members matters: the server is started with the program's path and the
    // timeline's name, so both must be initialised before it.
    std::string program = std::filesystem::canonical("/proc/self/exe");
    std::string timeline = NewScratchFile(".timeline");
    ServerProcess server;
};

void CompareWithFloor(const char* name, const Clip& clip, bool isVp8, int width, int height, int roundCount) {
    const Stage stage(clip);
    Rounds client;
    Rounds floor;
    // The two kinds of round take turns instead of running in two blocks, which is what makes
    // equal indices neighbours in time for `MedianCpuRatio`.
    for (int round = 0; round < roundCount; ++round) {
        client.push_back(stage.Play(1, width, height));
        floor.push_back(MeasureFloor(clip, isVp8, width, height));
    }
    // All columns are medians but the last, which adds up the losses of all rounds, so that a
    // single bad round still shows.
    std::printf("| %s | %.2f ms | %.2f ms | %.2f | %.2f ms | %.2f ms | %.0f ms | %.1f ms | %.0f MB | %.0f |\n", name,
                MedianOf(client, &Figures::cpu), MedianOf(floor, &Figures::cpu), MedianCpuRatio(client, floor),
                MedianOf(client, &Figures::latency), MedianOf(floor, &Figures::latency),
                MedianOf(client, &Figures::firstPicture), MedianOf(client, &Figures::stop),
                MedianOf(client, &Figures::peakMegabytes), TotalLost(client));
    // A row takes long to measure, and without this it would stay in the buffer when the output
    // goes to a pipe or a file.
    std::fflush(stdout);
}

void CompareManyWithOne(const Clip& clip, int roundCount) {
    const Stage stage(clip);
    Rounds one;
    Rounds many;
    for (int round = 0; round < roundCount; ++round) {
        one.push_back(stage.Play(1, 1280, 720));
        // The CPU figure is per picture over all viewers, so a ratio of 1 means that sixteen
        // streams cost sixteen times as much as one.
        many.push_back(stage.Play(16, 1280, 720));
    }
    std::printf("\n16 streams of H.264 720p: %.2f ms of CPU a picture, %.2f x that of one (%.2f ms); %.0f lost\n",
                MedianOf(many, &Figures::cpu), MedianCpuRatio(many, one), MedianOf(one, &Figures::cpu),
                TotalLost(many));
}

void Serve(const Clip& clip, Timeline& timeline) {
    const ClipServer server({.video = clip.PackedByFfmpeg("-packetsize 1400"), .onFrameSent = [&](std::size_t number) {
                                 // The timeline has room for the first 120 frames only. Later ones
                                 // get no time but still count, as the losses are worked out from
                                 // the full number.
                                 if (number < kPictures)
                                     timeline.sentAt[number] = WallTime();
                                 ++timeline.framesSent;
                             }});
    ServerProcess::Serve(server.Port());
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    // The two inner roles are told by the first word and the number of words: "serve FILE
    // TIMELINE" here, "play PORT CLIENTS WIDTH HEIGHT TIMELINE" below. Other arguments fall
    // through to the comparison itself.
    if (words.size() == 3 && words[0] == "serve") {
        Serve(Clip(words[1]), Timeline::Map(words[2]));
        return 0;
    }
    RedirectLog();
    if (words.size() == 6 && words[0] == "play") {
        const Figures figures = MeasureClients(static_cast<std::uint16_t>(std::stoi(words[1])), std::stoi(words[2]),
                                               std::stoi(words[3]), std::stoi(words[4]), Timeline::Map(words[5]));
        return std::fwrite(&figures, sizeof figures, 1, stdout) == 1 ? 0 : 1;
    }

    const int rounds = words.empty() ? 5 : std::stoi(words[0]);
    // A key frame every 30 pictures, and a bit rate pinned to 5 Mbit/s from both sides.
    const std::string rate = "-g 30 -keyint_min 30 -b:v 5M -minrate 5M -maxrate 5M -bufsize 2M";
    const Clip h264 = Clip::H264(rate, 90, "1920x1080");
    std::printf("1080p30 at 5 Mbit/s over loopback, median of %d rounds\n\n"
                "| stream | CPU a picture | floor | ratio | last packet to callback | floor | first picture | Stop "
                "| peak memory | lost |\n|---|---|---|---|---|---|---|---|---|---|\n",
                rounds);
    CompareWithFloor("H.264", h264, false, 1920, 1080, rounds);
    // The same clip at a smaller output size, which adds the cost of scaling to the floor as well.
    CompareWithFloor("H.264 to 720p", h264, false, 1280, 720, rounds);
    CompareWithFloor("VP8", Clip::Vp8(rate, 90, "1920x1080"), true, 1920, 1080, rounds);
    CompareManyWithOne(Clip::H264("-g 30 -b:v 2500k", 90, "1280x720"), rounds);
}
