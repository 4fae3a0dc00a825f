/*
 * Passes decoded sound from the ring to the host's callback, on a thread of its own, until a stop
 * is requested.
 */
#include "StreamClient/Audio/AudioEventRaiserRunner.h"

#include "StreamClient/Media/HostCallback.h"

void AudioEventRaiserRunner::Run() {
    Log().Info("Thread started: AudioEventRaiserRunner");
    while (true) {
        bool timedOut = false;
        const DecodedAudioFrame* frame = inputRingBuffer->AcquireReadBuffer(kFrameTimeout, StopToken(), &timedOut);
        // One copy serves both the test and the call, so a callback changed in between cannot slip
        // past the test.
        const Callback host = callback;
        if (StopRequested())
            break;
        if (frame && host)
            HostCallback::Invoke(host, frame->data.data(), static_cast<std::int32_t>(frame->data.size()),
                                 frame->timestamp, frame->samplesPerSecond, frame->numOfChannels, frame->bitsPerSample);
        // Released after the call, since the host is given the frame's own bytes, and also without
        // a host, so that old sound does not fill the ring.
        if (!timedOut)
            inputRingBuffer->ReleaseReadBuffer();
    }
    Log().Info("Thread ended: AudioEventRaiserRunner");
}
