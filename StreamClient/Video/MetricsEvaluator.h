#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>

/// Measures how long video frames take from their first packet to four later stages, counts what is lost on the
/// way, and logs one line after every 60th delivered frame. Frames go by their RTP timestamps. Any thread may call.
class MetricsEvaluator {
public:
    /// The one that all streams of the process share.
    static MetricsEvaluator& GetInstance();

    void OnFrameStarted(std::int64_t timestamp);
    void OnFrameAssembled(std::int64_t timestamp);
    void OnFrameDecoded(std::int64_t timestamp);
    void OnFrameDeliveryStarted(std::int64_t timestamp);
    void OnFrameDelivered(std::int64_t timestamp);

    void OnPacketLost();
    void OnSampleDiscarded();
    void OnDecodedFrameDiscarded();
    void OnFrameResent();

private:
    using Clock = std::chrono::steady_clock;

    struct Stage {
        int count = 0;
        Clock::duration sum{};

        int AverageMs() const;
    };

    /// All that a report covers.
    struct Period {
        Clock::time_point start = Clock::now();
        std::map<std::int64_t, Clock::time_point> frameStart;
        Stage assembled;
        Stage decoded;
        Stage deliveryStarted;
        Stage delivered;
        std::uint32_t packetsLost = 0;
        std::uint32_t discardedSamples = 0;
        std::uint32_t discardedDecoded = 0;
        std::uint32_t resent = 0;
    };

    void Measure(Stage& stage, std::int64_t timestamp);
    void Count(std::uint32_t& counter);
    void UpdateAndShowMetrics(Clock::time_point now);

    std::mutex mutex;
    Period period;
};
