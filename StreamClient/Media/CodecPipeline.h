#pragma once

#include "StreamClient/Rtp/RtpPacketPool.h"
#include "StreamCommon/Log.h"
#include "StreamCommon/RunnerBase.h"

/// The codec's half of one medium's path: a depacketiser, the runners behind it and the rings between them. Each
/// pipeline has a `Setup` of its own, to be called once before `Start`.
class CodecPipeline {
public:
    CodecPipeline(const CodecPipeline&) = delete;
    CodecPipeline& operator=(const CodecPipeline&) = delete;
    virtual ~CodecPipeline() = default;

    /// Told of a runner's failure, on the thread that reports it. To be set before `Start`.
    std::function<void(ErrorCode)> errorCallback;

    virtual ErrorCode Start() = 0;
    /// Ends the runners' threads and empties the rings. Not while a packet is being handled.
    virtual void Stop() = 0;
    /// Called on the socket thread for each packet, in order. It never waits for the runners.
    virtual void HandleRtpPacket(RtpPacketPtr packet) = 0;

    /// How many frames wait in the pipeline's own rings.
    virtual std::size_t Backlog() const = 0;
    bool IsStarted() const { return isStarted; }

protected:
    static constexpr std::size_t kRingCapacity = 20;

    explicit CodecPipeline(std::string_view name) : name(name) {}

    void ReportErrorsOf(RunnerBase& runner);
    bool IsSecondSetup(const Log& log = Log()) const;

    const std::string_view name;
    bool isSetUp = false;
    bool isStarted = false;

private:
    void OnRunnerErrorOccurred(ErrorCode errorCode);
};
