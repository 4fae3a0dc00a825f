#pragma once

#include "tests/support/Clip.h"

#include <atomic>

/// Costs are taken over these pictures, after the first second has warmed everything up.
inline constexpr std::size_t kFirstMeasured = 30;
inline constexpr std::size_t kPictures = 120;

/// What one round has found. Times are in milliseconds.
struct Figures {
    double cpu = 0;     ///< For each picture, all threads together.
    double latency = 0; ///< The median, from the last byte of a frame to its finished picture.
    double firstPicture = 0;
    double stop = 0;
    double peakMegabytes = 0;
    double lost = 0;
};

/// What the server tells the client's process, through a file that both map.
struct Timeline {
    std::atomic<std::size_t> framesSent;
    std::array<std::atomic<double>, kPictures> sentAt;

    static Timeline& Map(const std::string& file);
};

double WallTime();
double CpuTime();
double Median(std::vector<double> values);

/// Plays from a server through the facade, with several clients at once.
Figures MeasureClients(std::uint16_t port, int clients, int width, int height, Timeline& timeline);
/// The least that could be done: the same frames at the same pace, decoded from memory and converted once.
Figures MeasureFloor(const Clip& clip, bool isVp8, int width, int height);
