#pragma once

#include "StreamClient/StreamClient.h"
#include "tests/support/Basics.h"

#include <atomic>
#include <mutex>

struct StateChange {
    StreamClientStatus from;
    StreamClientStatus to;
    ErrorCode code = ErrorCode::Success;

    bool operator==(const StateChange&) const = default;
};

/// A client, asked for pictures of 160 x 120, with a host around it. The callbacks are bare function pointers, so
/// each host takes one of a fixed number of sets of them.
class TestHost {
public:
    TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;
    ~TestHost();

    Core::StreamClient* operator->() const { return client.get(); }

    /// Sets up and connects.
    ErrorCode Connect(std::uint16_t port, const std::string& path = "cam/1", bool audio = true,
                      bool video = true) const;
    /// The same, and plays.
    bool Play(std::uint16_t port, const std::string& path = "cam/1", bool audio = true, bool video = true) const;

    /// Whether this many further calls come.
    bool AwaitPictures(int count) const;
    bool AwaitSounds(int count) const;
    /// Whether the state callback tells of this state, now or soon.
    bool AwaitState(StreamClientStatus state) const;
    void AwaitStateCallbacks() const;
    std::vector<StateChange> Changes() const;

    // Called from the callbacks, once the event has been counted. To be set before they can come.
    std::function<void(const StateChange&)> onState;
    std::function<void(ByteSpan)> onPicture;
    std::function<void(ByteSpan, std::int64_t timestamp, int rate, int channels, int bits)> onSound;

    std::atomic<int> pictures = 0;
    std::atomic<int> sounds = 0;
    std::unique_ptr<Core::StreamClient> client = std::make_unique<Core::StreamClient>();

private:
    template <std::size_t Slot>
    static void Subscribe(Core::StreamClient& client);

    std::size_t slot = 0;
    mutable std::mutex mutex;
    std::vector<StateChange> changes;
    std::atomic<int> stateCallbacksRunning = 0;
};
