/*
 * A single thread takes pictures from the ring and calls the host with each. It keeps the newest
 * buffer, so that it can repeat the picture when the wait for the next one times out.
 */
#include "StreamClient/Video/VideoEventRaiserRunner.h"

#include "StreamClient/Media/HostCallback.h"
#include "StreamClient/Video/MetricsEvaluator.h"

namespace {

void Deliver(VideoFrameReceivedCallback host, const DecodedVideoFrame& frame) {
    const auto pixels = frame.data.Bytes();
    HostCallback::Invoke(host, pixels.data(), static_cast<std::int32_t>(pixels.size()));
}

} // namespace

void VideoEventRaiserRunner::Run() {
    Log().Info("Thread started: VideoEventRaiserRunner");
    MetricsEvaluator& metrics = MetricsEvaluator::GetInstance();
    bool delivered = false;
    while (true) {
        bool timedOut = false;
        const DecodedVideoFrame* frame = inputRingBuffer->AcquireReadBuffer(kFrameTimeout, StopToken(), &timedOut);
        // Read once a round and after the wait, so that the null test and the call use the same
        // function even if the host changes it meanwhile.
        const Callback host = callback;
        if (StopRequested())
            break;

        if (timedOut) {
            // `delivered` also vouches for `lastFrame`, which is filled in the same round. A
            // picture that came while there was no host is not repeated until some picture has
            // been delivered.
            if (delivered && host) {
                Deliver(host, *lastFrame);
                metrics.OnFrameResent();
            }
        } else if (!frame) {
            Log().Error("Null video frame...");
            inputRingBuffer->ReleaseReadBuffer();
        } else {
            if (host) {
                delivered = true;
                metrics.OnFrameDeliveryStarted(frame->timestamp);
                Deliver(host, *frame);
                metrics.OnFrameDelivered(frame->timestamp);
            } else {
                metrics.OnDecodedFrameDiscarded();
            }
            // Only after the delivery, because `frame` points to the buffer that is given up here.
            // The buffer kept before is freed.
            lastFrame = inputRingBuffer->ReleaseReadBuffer();
        }
    }
    Log().Info("Thread ended: VideoEventRaiserRunner");
}
