#pragma once

#include "StreamCommon/StreamTypes.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

/// A worker thread. It starts only after the derived class's set-up, stops on request, and runs `Run` again after
/// an exception. The owner ends the thread before it destroys the runner, and makes one call at a time.
class RunnerBase {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    /// How long an owner waits for its runners before it says so in the log.
    static constexpr int kStopTimeoutMs = 20000;
    static Deadline StopDeadline();

    RunnerBase(const RunnerBase&) = delete;
    RunnerBase& operator=(const RunnerBase&) = delete;
    /// Waits for an error report that is under way on another thread.
    virtual ~RunnerBase();

    /// Called with `RunnerFailed` after the tenth exception in a row. It runs on a thread of its own, so it may stop
    /// and even destroy the runner's owner. To be set before the thread starts.
    std::function<void(ErrorCode)> errorCallback;

    /// False before a successful set-up, and when the system has no thread to give.
    bool StartThread();
    /// Returns at once, and wakes the thread from any wait that was given `StopToken()`.
    void RequestStop();
    /// Whether the thread has ended by `deadline`; true also if there never was one.
    bool WaitForThread(Deadline deadline);
    /// Requests the stop and waits for as long as it takes.
    void StopThread();
    bool IsCallingThread() const;

    void SetExtraFlag() { extraFlag = true; }
    void ClearExtraFlag() { extraFlag = false; }

protected:
    RunnerBase() = default;

    /// The thread's body. Returning ends the thread for good.
    virtual void Run() = 0;

    void SetInitialized() { initialized = true; }
    bool IsInitialized() const { return initialized; }
    bool StopRequested() const { return stopToken.stop_requested(); }
    const std::stop_token& StopToken() const { return stopToken; }

private:
    void ThreadProc();
    bool RunGuarded();
    void StartErrorReport();
    void FinishErrorReport();
    static void ErrorReportThreadProc(const std::function<void(ErrorCode)>& callback);
    static void LogThreadExceptionHappened();

    std::stop_source stopSource;
    std::stop_token stopToken;
    bool initialized = false;
    bool extraFlag = false;

    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
    std::thread thread;
    std::thread reportThread;
};
