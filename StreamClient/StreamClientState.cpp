#include "StreamClient/StreamClientState.h"

#include "StreamCommon/Log.h"

#include <algorithm>

using enum StreamClientStatus;

namespace {

/// Ample for what another thread is in the middle of, unless that is a callback which in turn waits for this thread.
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
    callback = std::move(hostCallback);
}

void StreamClientState::AwaitStop() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, kPatience, [this] { return !IsDisconnecting(); });
}

void StreamClientState::Retire() {
    std::unique_lock lock(mutex);
    callback = nullptr;
    const auto ownCallbacks = std::ranges::count(threadsInCallback, std::this_thread::get_id());
    if (ownCallbacks == 0) // Or else the stop under way may be this thread's own.
        changed.wait(lock, [this] { return !IsDisconnecting(); });
    changed.wait_for(lock, kPatience, [&] { return std::ssize(threadsInCallback) == ownCallbacks; });
}

bool StreamClientState::GoToReady(ErrorCode errorCode) {
    return GoTo(Ready, {Disconnected}, errorCode);
}

bool StreamClientState::GoToConnecting(ErrorCode errorCode) {
    return GoTo(Connecting, {Disconnected, Ready}, errorCode);
}

bool StreamClientState::GoToConnected(ErrorCode errorCode) {
    return GoTo(Connected, {Connecting}, errorCode);
}

bool StreamClientState::GoToPlaying(ErrorCode errorCode) {
    return GoTo(Playing, {Connected, Paused, Playing}, errorCode);
}

bool StreamClientState::GoToPaused(ErrorCode errorCode) {
    return GoTo(Paused, {Playing, Paused}, errorCode);
}

bool StreamClientState::GoToDisconnecting(ErrorCode errorCode) {
    try {
        return GoTo(Disconnecting, {Ready, Connecting, Connected, Playing, Paused}, errorCode);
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
                             ErrorCode errorCode) {
    std::unique_lock lock(mutex);
    const StreamClientStatus old = state;
    if (std::ranges::count(allowedFrom, old) == 0)
        return false;
    state = target;
    changed.notify_all();
    if (const Callback host = callback; host && old != target) {
        const Notification notification(*this, lock);
        host(old, target, errorCode);
    }
    return true;
}
