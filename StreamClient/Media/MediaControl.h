#pragma once

#include "StreamClient/Rtp/RtpSocketRunner.h"
#include "StreamCommon/RingBuffer.h"

/// Runs one medium of a stream: its socket runner, its codec pipeline, the ring of finished frames and the raiser
/// that hands them to the host. All of these serve one connection, and `Stop` makes way for the next.
///
/// The controller makes one call at a time. The setters and `StopDelivery` may come from any thread beside that.
template <class Raiser, class Pipeline>
class MediaControl {
public:
    MediaControl(const MediaControl&) = delete;
    MediaControl& operator=(const MediaControl&) = delete;

    /// Told of `RunnerFailed`, on the thread that reports it. To be set before `Start`.
    std::function<void(ErrorCode)> errorCallback;

    ErrorCode SetupRtpSocket() {
        const ErrorCode result = socketRunner->Setup();
        if (result == ErrorCode::Success)
            Log(texts.name).Debug("Rtp Client Set");
        else
            Log(texts.name).Error("Failed to setup RtpSocketRunner");
        return result;
    }

    std::uint16_t GetRtpPort() const { return socketRunner->GetRtpPort(); }
    std::uint16_t GetRtcpPort() const { return socketRunner->GetRtcpPort(); }

    ErrorCode ConnectRtpSocket(std::uint32_t address, std::uint16_t rtpPort, std::uint16_t rtcpPort) {
        return socketRunner->ConnectToAddress(address, rtpPort, rtcpPort);
    }

    ErrorCode Start() {
        const std::scoped_lock lock(mutex);
        const auto fail = [log = Log(texts.name)](const char* message, ErrorCode result) {
            log.Error("%s", message);
            return result;
        };
        if (!pipeline)
            return fail(texts.notSetUp, ErrorCode::WrongState);
        if (!socketRunner->StartThread())
            return fail("Failed to start socket runner", ErrorCode::StreamFailure);
        if (!delivery->raiser.StartThread())
            return fail("Failed to start event raiser runner", ErrorCode::StreamFailure);
        const ErrorCode result = pipeline->Start();
        return result == ErrorCode::Success ? result : fail("Failed to start codec pipeline", result);
    }

    /// No further frame goes to the host. Returns at once.
    void StopDelivery() {
        const std::scoped_lock lock(mutex);
        delivery->raiser.RequestStop();
    }

    /// Ends every thread, but for a raiser that is held up in the host's callback: the one that makes this call, or
    /// one that outlasts the time-out. That raiser keeps its frames until it has ended.
    void Stop() {
        Log(texts.name).Info("%s", texts.stopping);
        const auto deadline = RunnerBase::StopDeadline();

        // The socket thread feeds the pipeline, so it ends before the pipeline's rings are cleared.
        Log(texts.name).Debug("Stopping socket runner...");
        socketRunner->RequestStop();
        AwaitThread(*socketRunner, deadline, Log(texts.name));
        socketRunner->StopThread();
        if (pipeline) {
            Log(texts.name).Debug("Stopping codec pipeline...");
            pipeline->Stop();
        }

        Log(texts.name).Debug("Stopping event raiser runner...");
        StopDelivery();
        if (!delivery->raiser.IsCallingThread() && AwaitThread(delivery->raiser, deadline, Log(texts.name))) {
            Log(texts.name).Debug("Clearing decoded %s frame buffer", texts.medium);
            delivery->frames.Clear();
        }
        Renew();
    }

    /// After the last `Stop`: waits until the host has left its frame callbacks on other threads.
    void WaitForCallbacks() {
        for (auto& old : retired) {
            // A raiser cannot wait for itself, so another thread frees it when the callback has returned.
            if (old->raiser.IsCallingThread())
                std::thread([own = std::move(old)] {}).detach();
        }
        retired.clear();
    }

protected:
    struct Texts {
        std::string_view name;
        const char* medium;
        const char* stopping;
        const char* notSetUp;
    };

    explicit MediaControl(const Texts& texts) : texts(texts) { Renew(); }
    ~MediaControl() = default;

    [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex); }

    // With the lock held. There is a pipeline once the control is set up.
    Pipeline* CurrentPipeline() { return pipeline.get(); }
    RingBuffer<typename Raiser::Frame>& Frames() { return delivery->frames; }

    void SetCallback(Raiser::Callback hostCallback) {
        const std::scoped_lock lock(mutex);
        callback = hostCallback;
        delivery->raiser.SetCallback(callback);
    }

    /// Completes a set-up with a pipeline that is ready to start. With the lock held.
    ErrorCode Adopt(std::unique_ptr<Pipeline> made, const Log& log = Log()) {
        if (const ErrorCode result = delivery->raiser.Setup(&delivery->frames); result != ErrorCode::Success) {
            log.Error("Failed to setup event raiser");
            return result;
        }
        pipeline = std::move(made);
        pipeline->errorCallback = ErrorSink();
        return ErrorCode::Success;
    }

private:
    struct Delivery {
        RingBuffer<typename Raiser::Frame> frames{200};
        Raiser raiser;
    };

    static bool AwaitThread(RunnerBase& runner, RunnerBase::Deadline deadline, const Log& log) {
        const bool ended = runner.WaitForThread(deadline);
        if (!ended)
            log.Error("Not all threads were finished within %d ms", RunnerBase::kStopTimeoutMs);
        return ended;
    }

    /// A runner's destructor waits for its error report, which may need `mutex`: the old parts go outside the lock.
    void Renew() {
        socketRunner = std::make_unique<RtpSocketRunner>();
        socketRunner->onPacketReceived = [this](RtpPacketPtr packet) { OnRtpPacket(std::move(packet)); };
        socketRunner->errorCallback = ErrorSink();

        auto swapped = std::make_unique<Delivery>();
        swapped->raiser.errorCallback = ErrorSink();
        std::unique_ptr<Pipeline> oldPipeline;
        {
            const std::scoped_lock lock(mutex);
            swapped->raiser.SetCallback(callback);
            delivery.swap(swapped);
            oldPipeline.swap(pipeline);
        }
        if (swapped)
            retired.push_back(std::move(swapped));
        std::erase_if(retired, [](const auto& old) { return old->raiser.WaitForThread({}); });
    }

    /// The pipeline is there for as long as the socket thread runs.
    void OnRtpPacket(RtpPacketPtr packet) { pipeline->HandleRtpPacket(std::move(packet)); }

    std::function<void(ErrorCode)> ErrorSink() {
        return [this](ErrorCode errorCode) { OnRunnerErrorOccurred(errorCode); };
    }

    void OnRunnerErrorOccurred(ErrorCode errorCode) {
        Log(texts.name).Error("Error occurred: %i", static_cast<int>(errorCode));
        if (errorCode == ErrorCode::RunnerFailed && errorCallback)
            errorCallback(errorCode); // May destroy this control.
    }

    const Texts texts;
    Raiser::Callback callback = nullptr;
    /// Guards the host's settings and the places of `delivery` and `pipeline`. Never held while waiting for the host.
    std::mutex mutex;

    // Each stage is destroyed, and so stopped, before the one that it feeds.
    std::vector<std::unique_ptr<Delivery>> retired;
    std::unique_ptr<Delivery> delivery;
    std::unique_ptr<Pipeline> pipeline;
    std::unique_ptr<RtpSocketRunner> socketRunner;
};
