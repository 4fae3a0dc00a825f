#pragma once

#include "StreamClient/Media/SetupChecks.h"
#include "StreamCommon/RingBuffer.h"
#include "StreamCommon/RunnerBase.h"

#include <atomic>

/// The last stage of a medium: a thread that takes finished frames from a ring and calls the host with them. A frame
/// stays in the ring during the call, so one on which the host throws is offered again by the next attempt.
template <class FrameType, class CallbackType>
class EventRaiserRunner : public RunnerBase {
public:
    using Frame = FrameType;
    using Callback = CallbackType;

    ErrorCode Setup(RingBuffer<Frame>* ring) {
        if (IsInitialized()) {
            Log(name).Debug("Setup is already done");
            return ErrorCode::SetupFailed;
        }
        if (!IsGiven(ring, "inputRingBuffer", Log(name)))
            return ErrorCode::SetupFailed;
        inputRingBuffer = ring;
        SetInitialized();
        return ErrorCode::Success;
    }

    /// From any thread, at any time; null for none.
    void SetCallback(Callback hostCallback) { callback = hostCallback; }

protected:
    static constexpr std::chrono::milliseconds kFrameTimeout{100};

    explicit EventRaiserRunner(std::string_view name) : name(name) {}

    RingBuffer<Frame>* inputRingBuffer = nullptr;
    std::atomic<Callback> callback = nullptr;

private:
    std::string_view name;
};
