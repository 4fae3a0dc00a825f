/*
 * Keeps one period of figures behind a single mutex. The first packet of a frame files a start
 * time under its timestamp; each later stage looks it up and adds the time gone by to its own sum.
 * The 60th delivery logs the averages and begins a new period with an empty map, so a frame under
 * way at that moment is left out of its remaining stages.
 */
#include "StreamClient/Video/MetricsEvaluator.h"

#include "Platform/Immortal.h"
#include "StreamCommon/Log.h"

namespace {

constexpr int kFramesPerReport = 60;
/// Only a report forgets frames, and none comes while no frame reaches a host.
constexpr std::size_t kMaxRememberedFrames = 4096;

} // namespace

MetricsEvaluator& MetricsEvaluator::GetInstance() {
    return Immortal<MetricsEvaluator>();
}

void MetricsEvaluator::OnFrameStarted(std::int64_t timestamp) {
    const std::scoped_lock lock(mutex);
    // A full map is emptied as a whole. Frames still under way lose their start, and Measure then
    // passes over them.
    if (period.frameStart.size() == kMaxRememberedFrames)
        period.frameStart.clear();
    period.frameStart[timestamp] = Clock::now();
}

void MetricsEvaluator::OnFrameAssembled(std::int64_t timestamp) {
    Measure(period.assembled, timestamp);
}

void MetricsEvaluator::OnFrameDecoded(std::int64_t timestamp) {
    Measure(period.decoded, timestamp);
}

void MetricsEvaluator::OnFrameDeliveryStarted(std::int64_t timestamp) {
    Measure(period.deliveryStarted, timestamp);
}

void MetricsEvaluator::OnFrameDelivered(std::int64_t timestamp) {
    Measure(period.delivered, timestamp);
}

void MetricsEvaluator::OnPacketLost() {
    Count(period.packetsLost);
}

void MetricsEvaluator::OnSampleDiscarded() {
    Count(period.discardedSamples);
}

void MetricsEvaluator::OnDecodedFrameDiscarded() {
    Count(period.discardedDecoded);
}

void MetricsEvaluator::OnFrameResent() {
    Count(period.resent);
}

// The callers form the reference into `period` without the lock. That holds because `period` is
// assigned in place and never moves; its values are touched only in here and in Count, under the
// lock.
void MetricsEvaluator::Measure(Stage& stage, std::int64_t timestamp) {
    const std::scoped_lock lock(mutex);
    const auto started = period.frameStart.find(timestamp);
    if (started == period.frameStart.end())
        return;
    const auto now = Clock::now();
    stage.sum += now - started->second;
    ++stage.count;
    // Tested under the same lock as the increment, and the report sets the count back to 0, so one
    // delivery sets off one report.
    if (period.delivered.count == kFramesPerReport)
        UpdateAndShowMetrics(now);
}

void MetricsEvaluator::Count(std::uint32_t& counter) {
    const std::scoped_lock lock(mutex);
    ++counter;
}

int MetricsEvaluator::Stage::AverageMs() const {
    // Whole milliseconds, rounded down: 3 frames with a sum of 50 ms give 16. A stage that saw no
    // frame gives 0 instead of dividing by zero.
    return count == 0 ? 0 : static_cast<int>(sum / count / std::chrono::milliseconds(1));
}

void MetricsEvaluator::UpdateAndShowMetrics(Clock::time_point now) {
    const float seconds = std::chrono::duration<float>(now - period.start).count();
    Log().Debug("[CLIENT] Rate: %.3f fps  Lat.: %d ms - %d ms - %d ms - %d ms  Pkt lost: %d  Disc samples.: %d  "
                "Disc dec.: %d  Resent: %d",
                static_cast<float>(period.deliveryStarted.count) / seconds, period.assembled.AverageMs(),
                period.decoded.AverageMs(), period.deliveryStarted.AverageMs(), period.delivered.AverageMs(),
                period.packetsLost, period.discardedSamples, period.discardedDecoded, period.resent);
    // The start time is taken anew here, so the next rate spans the time from this report to the
    // next.
    period = {};
}
