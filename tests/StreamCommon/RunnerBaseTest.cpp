/*
 * Drives the thread of a runner whose work throws a set number of times and then blocks until it
 * is stopped. The tests cover starting, stopping and restarting, and the error report, which the
 * tenth exception triggers on a thread other than the worker. The callback may therefore destroy
 * its own runner, while destruction from elsewhere waits for a report in progress.
 */
#include "StreamCommon/RunnerBase.h"

#include "StreamCommon/RingBuffer.h"
#include "tests/support/Basics.h"
#include "tests/support/LogWatch.h"

#include <gtest/gtest.h>

#include <future>

namespace {

/// Throws a number of times, and then waits for its stop.
class Runner final : public RunnerBase {
public:
    explicit Runner(int exceptions) : exceptions(exceptions) {}
    // The thread must end here, while the members that Run uses still exist.
    ~Runner() override { StopThread(); }

    using RunnerBase::SetInitialized;
    std::atomic<int> attempts = 0;
    std::atomic<std::thread::id> worker;

private:
    void Run() override {
        worker = std::this_thread::get_id();
        if (++attempts <= exceptions)
            throw 42;
        // Nothing fills this ring, so the stop token ends the wait; the hour is just an upper
        // bound.
        RingBuffer<int>(1).AcquireReadBuffer(1h, StopToken());
    }

    int exceptions;
};

TEST(RunnerBaseTest, StartsOnlyAfterSetupAndAgainAfterAStop) {
    Runner runner(0);
    EXPECT_FALSE(runner.StartThread());
    runner.SetInitialized();
    // A stop requested before the start must not linger and end the first run.
    runner.RequestStop();
    for (const int attempts : {1, 2}) {
        ASSERT_TRUE(runner.StartThread());
        EXPECT_FALSE(runner.WaitForThread(std::chrono::steady_clock::now() + 20ms));
        runner.RequestStop();
        EXPECT_TRUE(runner.WaitForThread(RunnerBase::StopDeadline()));
        EXPECT_EQ(runner.attempts, attempts);
    }
}

TEST(RunnerBaseTest, OnlyTheTenthExceptionIsReportedAndFromAnotherThread) {
    // Nine exceptions must give 0 reports and ten must give 1, hence `exceptions - 9`.
    for (const int exceptions : {9, 10}) {
        const LogWatch log;
        std::atomic<int> reports = 0;
        {
            Runner runner(exceptions);
            runner.errorCallback = [&](ErrorCode code) {
                EXPECT_EQ(code, ErrorCode::RunnerFailed);
                EXPECT_NE(std::this_thread::get_id(), runner.worker);
                ++reports;
            };
            runner.SetInitialized();
            runner.StartThread();
            // With nine exceptions the tenth attempt is the one that blocks; with ten it throws
            // and leads to the report.
            EXPECT_TRUE(WaitFor([&] { return runner.attempts == 10 && reports == exceptions - 9; }));
        }
        // Checked again after destruction, so that a late report counts too.
        EXPECT_EQ(reports, exceptions - 9);
        EXPECT_EQ(log.Count("Exception happened in one of the runner bases."), exceptions);
    }
}

TEST(RunnerBaseTest, ErrorCallbackMayDestroyTheRunner) {
    auto runner = std::make_unique<Runner>(10);
    const auto destroyed = std::make_shared<std::atomic<bool>>(false);
    std::promise<void> started;
    runner->errorCallback = [&runner, ready = started.get_future().share(), destroyed](ErrorCode) {
        // Holds the callback back until StartThread has returned; otherwise the runner could be
        // destroyed in the midst of that call.
        ready.wait();
        runner.reset();
        *destroyed = true;
    };
    runner->SetInitialized();
    runner->StartThread();
    started.set_value();
    EXPECT_TRUE(WaitFor([&] { return destroyed->load(); }));
}

TEST(RunnerBaseTest, DestructionWaitsForTheReport) {
    std::atomic<int> stage = 0;
    {
        Runner runner(10);
        runner.errorCallback = [&](ErrorCode) {
            stage = 1;
            std::this_thread::sleep_for(50ms);
            stage = 2;
        };
        runner.SetInitialized();
        runner.StartThread();
        // The report must be under way before the scope ends, or the destructor would have nothing
        // to wait for.
        ASSERT_TRUE(WaitFor([&] { return stage > 0; }));
    }
    EXPECT_EQ(stage, 2);
}

} // namespace
