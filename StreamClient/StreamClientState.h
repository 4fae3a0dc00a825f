#pragma once

#include "StreamCommon/StreamTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

/// A client's state, and the changes that it allows. Any thread may call. The callback is told of each change on the
/// thread that made it, with no lock held, so it may call back.
class StreamClientState {
public:
    using Callback = std::function<void(StreamClientStatus, StreamClientStatus, ErrorCode)>;

    void SetCallback(Callback hostCallback);
    /// Gives a stop that another thread is making a moment to finish.
    void AwaitStop();
    /// For the client's end: removes the callback, and waits for a stop or a callback under way on another thread.
    void Retire();

    // False when the change is not allowed. The code is only passed on to the callback.
    bool GoToReady(ErrorCode errorCode);
    bool GoToConnecting(ErrorCode errorCode);
    bool GoToConnected(ErrorCode errorCode);
    // These two are also true, without a callback, when the client is there already.
    bool GoToPlaying(ErrorCode errorCode);
    bool GoToPaused(ErrorCode errorCode);
    // These two swallow an exception from the callback, so that no stop is left half done.
    bool GoToDisconnecting(ErrorCode errorCode);
    bool GoToDisconnected(ErrorCode errorCode);

    StreamClientStatus GetState() const { return state; }
    bool IsReady() const { return state == StreamClientStatus::Ready; }
    bool IsConnecting() const { return state == StreamClientStatus::Connecting; }
    bool IsConnected() const { return state == StreamClientStatus::Connected; }
    bool IsPlaying() const { return state == StreamClientStatus::Playing; }
    bool IsPaused() const { return state == StreamClientStatus::Paused; }
    bool IsDisconnecting() const { return state == StreamClientStatus::Disconnecting; }
    bool IsDisconnected() const { return state == StreamClientStatus::Disconnected; }

private:
    class Notification;

    bool GoTo(StreamClientStatus target, std::initializer_list<StreamClientStatus> allowedFrom, ErrorCode errorCode);

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<StreamClientStatus> state = StreamClientStatus::Disconnected;
    Callback callback;
    std::vector<std::thread::id> threadsInCallback;
};
