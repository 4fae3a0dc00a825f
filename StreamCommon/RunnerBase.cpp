/*
 * Runs a derived class's body on a worker thread, retries it after exceptions and reports final
 * failure from a second thread. StartThread first ends any earlier worker and report, so one
 * runner can be started repeatedly. Stop requests travel through the stop token, while `running`,
 * guarded by the mutex, tells WaitForThread when the worker has ended.
 */
#include "StreamCommon/RunnerBase.h"

#include "StreamCommon/Log.h"

#include <system_error>

namespace {

constexpr int kMaxAttempts = 10;

} // namespace

RunnerBase::Deadline RunnerBase::StopDeadline() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
}

RunnerBase::~RunnerBase() {
    StopThread();
    FinishErrorReport();
}

bool RunnerBase::StartThread() {
    if (!initialized)
        return false;
    StopThread();
    FinishErrorReport();

    // A stop source cannot be rearmed once used, so each start needs a new one. The old worker has
    // been joined by now and no longer reads the token.
    stopSource = {};
    stopToken = stopSource.get_token();
    // Held until `running` is set. Otherwise a worker that ends at once could clear the flag
    // first, and WaitForThread would wait for a thread already gone.
    const std::scoped_lock lock(mutex);
    try {
        thread = std::thread(&RunnerBase::ThreadProc, this);
    } catch (const std::system_error&) {
        return false;
    }
    running = true;
    return true;
}

void RunnerBase::RequestStop() {
    stopSource.request_stop();
}

bool RunnerBase::WaitForThread(Deadline deadline) {
    std::unique_lock lock(mutex);
    return ended.wait_until(lock, deadline, [this] { return !running; });
}

void RunnerBase::StopThread() {
    RequestStop();
    // A thread that has finished is still joinable, and must be joined before `thread` can be
    // assigned again or destroyed.
    if (thread.joinable())
        thread.join();
}

bool RunnerBase::IsCallingThread() const {
    return thread.get_id() == std::this_thread::get_id();
}

void RunnerBase::ThreadProc() {
    int failures = 0;
    // A normal return from Run ends the loop at once; only exceptions count, up to ten calls in
    // all, with no pause between them.
    while (failures < kMaxAttempts && !RunGuarded())
        ++failures;
    // An owner that has asked for the stop has nothing left to learn, and may be running another stream by now.
    if (failures == kMaxAttempts && !StopRequested())
        StartErrorReport();

    const std::scoped_lock lock(mutex);
    running = false;
    ended.notify_all();
}

bool RunnerBase::RunGuarded() {
    try {
        Run();
        return true;
    } catch (...) {
        LogThreadExceptionHappened();
        return false;
    }
}

void RunnerBase::StartErrorReport() {
    try {
        // The thread gets its own copy of the callback and never sees the runner.
        reportThread = std::thread(ErrorReportThreadProc, errorCallback);
    } catch (const std::system_error&) {
        LogThreadExceptionHappened();
    }
}

void RunnerBase::FinishErrorReport() {
    // True when the callback itself stops or destroys the runner. A thread cannot join itself, so
    // it is let go to finish alone.
    if (reportThread.get_id() == std::this_thread::get_id())
        reportThread.detach();
    else if (reportThread.joinable())
        reportThread.join();
}

void RunnerBase::ErrorReportThreadProc(const std::function<void(ErrorCode)>& callback) {
    if (callback)
        callback(ErrorCode::RunnerFailed);
}

void RunnerBase::LogThreadExceptionHappened() {
    Log().Error("Exception happened in one of the runner bases.");
}
