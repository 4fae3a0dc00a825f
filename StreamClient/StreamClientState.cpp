#include "StreamClient/StreamClientState.h"

#include "StreamCommon/Log.h"

#include <algorithm>
#include <utility>

using enum StreamClientStatus;

namespace {

/// Ample for a stop, unless it is held up in a callback, which in turn may be waiting for this thread.
constexpr std::chrono::seconds kPatience(1);

} // namespace

/// Lists the calling thread as inside the callback, and releases the lock, for as long as it lives.
class StreamClientState::Notification {
public:
    Notification(StreamClientState& owner, std::unique_lock<std::mutex>& lock) : owner(owner), lock(lock) {
        owner.threadsInCallback.push_back(std::this_thread::get_id());
        lock.unlock();
    }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    ~Notification() {
        lock.lock();
        owner.threadsInCallback.erase(std::ranges::find(owner.threadsInCallback, std::this_thread::get_id()));
        owner.changed.notify_all();
    }

private:
    StreamClientState& owner;
    std::unique_lock<std::mutex>& lock;
};

void StreamClientState::SetCallback(Callback hostCallback) {
    const std::scoped_lock lock(mutex);
    if (!closed)
        callback = std::move(hostCallback);
}

void StreamClientState::AwaitStop() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, kPatience, [this] { return !IsDisconnecting(); });
}

bool StreamClientState::Close() {
    const std::scoped_lock lock(mutex);
    return !std::exchange(closed, true);
}

void StreamClientState::Retire() {
    const auto isOwn = [](std::thread::id thread) { return thread == std::this_thread::get_id(); };
    std::unique_lock lock(mutex);
    callback = nullptr;
    changed.wait(lock, [&] {
        return (!IsDisconnecting() || isOwn(stoppingThread)) && std::ranges::all_of(threadsInCallback, isOwn);
    });
}

bool StreamClientState::GoToReady(ErrorCode errorCode) {
    return GoTo(Ready, {Disconnected}, errorCode, [this] { return !closed; });
}

bool StreamClientState::GoToConnecting(ErrorCode errorCode, const std::stop_source& connection) {
    return GoTo(Connecting, {Disconnected, Ready}, errorCode, [&] {
        if (closed)
            return false;
        currentConnection = connection;
        return true;
    });
}

bool StreamClientState::GoToConnected(ErrorCode errorCode, const std::stop_token& connection) {
    return GoTo(Connected, {Connecting}, errorCode, [&] { return !connection.stop_requested(); });
}

bool StreamClientState::GoToPlaying(ErrorCode errorCode) {
    return GoTo(Playing, {Connected, Paused, Playing}, errorCode);
}

bool StreamClientState::GoToPaused(ErrorCode errorCode) {
    return GoTo(Paused, {Playing, Paused}, errorCode);
}

bool StreamClientState::GoToDisconnecting(ErrorCode errorCode, const std::stop_token& connection) {
    try {
        return GoTo(Disconnecting, {Ready, Connecting, Connected, Playing, Paused}, errorCode, [&] {
            if (connection.stop_requested())
                return false;
            currentConnection.request_stop();
            stoppingThread = std::this_thread::get_id();
            return true;
        });
    } catch (...) {
        Log().Debug("Could not Go to Disconnecting");
        return true;
    }
}

bool StreamClientState::GoToDisconnected(ErrorCode errorCode) {
    try {
        return GoTo(Disconnected, {Ready, Connecting, Connected, Playing, Paused, Disconnecting}, errorCode);
    } catch (...) {
        Log().Debug("Could not Go to Disconnected");
        return true;
    }
}

bool StreamClientState::GoTo(StreamClientStatus target, std::initializer_list<StreamClientStatus> allowedFrom,
                             ErrorCode errorCode, const std::function<bool()>& onChange) {
    std::unique_lock lock(mutex);
    const StreamClientStatus old = state;
    if (std::ranges::count(allowedFrom, old) == 0 || (onChange && !onChange()))
        return false;
    state = target;
    changed.notify_all();
    if (const Callback host = callback; host && old != target) {
        const Notification notification(*this, lock);
        host(old, target, errorCode);
    }
    return true;
}
