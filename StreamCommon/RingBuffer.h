#pragma once

#include "StreamCommon/Log.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

enum class RingBufferState : std::int32_t { Empty = 0, Partial = 1, Full = 2 };

/// The name under which the rings of `T` write to the log. Specialised beside each element type.
template <class T>
inline constexpr std::string_view kRingName = "RingBuffer";

/// A queue of fixed capacity between one producer thread and one consumer thread. The producer never has to wait: a
/// full ring refuses. An element belongs to the ring's owner from the push until the consumer releases it.
template <class T, class Pointer = std::unique_ptr<T>>
class RingBuffer {
public:
    explicit RingBuffer(std::size_t capacity) : slots(capacity) {}
    virtual ~RingBuffer() = default;

    /// False when the ring is full; the element is then dropped.
    bool Push(Pointer element) {
        if (slotsKeepElements || !Store(element))
            return false;
        dataAvailable.notify_one();
        return true;
    }

    /// The oldest element, which stays queued until `ReleaseReadBuffer`. Null, with `timedOut` set, when none has
    /// come before the time-out or a stop request.
    T* AcquireReadBuffer(std::chrono::milliseconds timeout, const std::stop_token& stop = {},
                         bool* timedOut = nullptr) {
        return Acquire(dataAvailable, RingBufferState::Empty, readCount, timeout, stop, timedOut);
    }

    /// Takes the oldest element out and hands it to the caller; null from an empty ring.
    Pointer ReleaseReadBuffer() {
        const std::scoped_lock lock(mutex);
        return State() == RingBufferState::Empty ? nullptr : TakeOldest();
    }

    /// For slots that keep their elements: the one to fill next, once there is room for it.
    T* AcquireWriteBuffer(std::chrono::milliseconds timeout, const std::stop_token& stop = {},
                          bool* timedOut = nullptr) {
        return Acquire(spaceAvailable, RingBufferState::Full, writeCount, timeout, stop, timedOut);
    }

    /// Queues the element that `AcquireWriteBuffer` gave.
    void ReleaseWriteBuffer() {
        const std::scoped_lock lock(mutex);
        if (State() != RingBufferState::Full)
            ++writeCount;
        dataAvailable.notify_one();
    }

    /// Drops what is queued. Not while the consumer holds an element.
    void Clear() {
        const std::scoped_lock lock(mutex);
        int cleared = 0;
        for (; State() != RingBufferState::Empty; ++cleared)
            TakeOldest();
        Log(kRingName<T>).Debug("Cleared %i samples.", cleared);
    }

    bool IsEmpty() const { return Size() == 0; }
    bool IsFull() const { return Size() == slots.size(); }

    std::size_t Size() const {
        const std::scoped_lock lock(mutex);
        return writeCount - readCount;
    }

    /// How many elements have ever gone in, which is the position of the next one.
    std::uint64_t WriteCount() const {
        const std::scoped_lock lock(mutex);
        return writeCount;
    }

    /// How many elements have ever come out, which is the position of the oldest one.
    std::uint64_t ReadCount() const {
        const std::scoped_lock lock(mutex);
        return readCount;
    }

protected:
    std::vector<Pointer> slots;
    /// Each slot holds one element for good, which is filled in place, and nothing can be pushed.
    bool slotsKeepElements = false;

private:
    RingBufferState State() const {
        if (writeCount == readCount)
            return RingBufferState::Empty;
        return writeCount - readCount == slots.size() ? RingBufferState::Full : RingBufferState::Partial;
    }

    bool Store(Pointer& element) {
        const std::scoped_lock lock(mutex);
        if (State() == RingBufferState::Full)
            return false;
        slots[writeCount++ % slots.size()] = std::move(element);
        return true;
    }

    Pointer TakeOldest() {
        Pointer& slot = slots[readCount++ % slots.size()];
        spaceAvailable.notify_one();
        return slotsKeepElements ? nullptr : std::move(slot);
    }

    T* Acquire(std::condition_variable_any& event, RingBufferState blocking, const std::uint64_t& position,
               std::chrono::milliseconds timeout, const std::stop_token& stop, bool* timedOut) {
        std::unique_lock lock(mutex);
        const bool ready = event.wait_for(lock, stop, timeout, [&] { return State() != blocking; });
        if (timedOut)
            *timedOut = !ready;
        return ready ? slots[position % slots.size()].get() : nullptr;
    }

    mutable std::mutex mutex;
    std::condition_variable_any dataAvailable;
    std::condition_variable_any spaceAvailable;
    std::uint64_t readCount = 0;
    std::uint64_t writeCount = 0;
};
