#pragma once

#include "StreamCommon/StreamTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

/// A client's state, and the changes that it allows. Any thread may call. The callback is told of each change on the
/// thread that made it, with no lock held, so it may call back.
///
/// A connection is known by its stop token, which the change to `Disconnecting` cancels. A change that is made in the
/// name of a cancelled connection is refused, as the client may have another by then.
class StreamClientState {
public:
    using Callback = std::function<void(StreamClientStatus, StreamClientStatus, ErrorCode)>;

    void SetCallback(Callback hostCallback);
    /// Gives a stop that another thread is making a moment to finish.
    void AwaitStop();

    // The client's end, in this order.
    /// No connection can be set up or begun from now on, and the callback cannot be set. False the second time.
    bool Close();
    /// Removes the callback, and waits until no other thread is inside it or in the middle of a stop.
    void Retire();

    // False when the change is not allowed. The code is only passed on to the callback.
    bool GoToReady(ErrorCode errorCode);
    bool GoToConnecting(ErrorCode errorCode, const std::stop_source& connection);
    bool GoToConnected(ErrorCode errorCode, const std::stop_token& connection);
    // These two are also true, without a callback, when the client is there already.
    bool GoToPlaying(ErrorCode errorCode);
    bool GoToPaused(ErrorCode errorCode);
    // These two swallow an exception from the callback, so that no stop is left half done.
    bool GoToDisconnecting(ErrorCode errorCode, const std::stop_token& connection = {});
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

    /// `onChange` runs under the lock, and may still refuse.
    bool GoTo(StreamClientStatus target, std::initializer_list<StreamClientStatus> allowedFrom, ErrorCode errorCode,
              const std::function<bool()>& onChange = {});

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<StreamClientStatus> state = StreamClientStatus::Disconnected;
    std::stop_source currentConnection;
    std::thread::id stoppingThread; ///< While `Disconnecting`.
    bool closed = false;
    Callback callback;
    std::vector<std::thread::id> threadsInCallback;
};
