/*
 * Connects a client's bare callbacks to the host that owns it. Each slot number has its own
 * instantiation of Subscribe, whose captureless lambdas find their host through `hosts`. The
 * callbacks count or record an event first and then call the test's handler. Tests wait by polling
 * these counters and the recorded changes, the latter under a mutex.
 */
#include "tests/support/TestHost.h"

#include <array>

namespace {

constexpr std::size_t kSlots = 24;
std::array<std::atomic<TestHost*>, kSlots> hosts;

} // namespace

template <std::size_t Slot>
void TestHost::Subscribe(Core::StreamClient& client) {
    client.SetStateChangedEvent([](StreamClientStatus from, StreamClientStatus to, ErrorCode code) {
        TestHost& host = *hosts[Slot];
        ++host.stateCallbacksRunning;
        // A null pointer with a deleter: the deleter runs whenever the callback is left, also by
        // an exception, so the count always comes down.
        const std::shared_ptr<void> leave(nullptr, [&host](void*) { --host.stateCallbacksRunning; });
        {
            // Held for the push alone, so that `onState` may call Changes.
            const std::scoped_lock lock(host.mutex);
            host.changes.push_back({from, to, code});
        }
        if (host.onState)
            host.onState({from, to, code});
    });
    client.SetVideoFrameReceivedEvent([](const std::uint8_t* data, std::int32_t length) {
        TestHost& host = *hosts[Slot];
        ++host.pictures;
        if (host.onPicture)
            host.onPicture(ByteSpan(data, length));
    });
    client.SetAudioFrameReceivedEvent(
        [](const std::uint8_t* data, std::int32_t length, std::int64_t timestamp, int rate, int channels, int bits) {
            TestHost& host = *hosts[Slot];
            ++host.sounds;
            if (host.onSound)
                host.onSound(ByteSpan(data, length), timestamp, rate, channels, bits);
        });
}

TestHost::TestHost() {
    // A table of Subscribe<0> to Subscribe<23>, which turns the slot found at run time into a
    // template argument.
    static constexpr auto kSubscribers = []<std::size_t... Slots>(std::index_sequence<Slots...>) {
        return std::array{&Subscribe<Slots>...};
    }(std::make_index_sequence<kSlots>());

    // Claims the first free slot atomically. A failed exchange writes the current owner into
    // `none`, hence the reset before the next try. With all 24 taken, at() throws.
    for (TestHost* none = nullptr; !hosts.at(slot).compare_exchange_strong(none, this); none = nullptr)
        ++slot;
    kSubscribers[slot](*client);
    client->SetVideoOutputResolution(160, 120);
}

TestHost::~TestHost() {
    // The slot is freed last, so that a callback during the client's destruction still finds its
    // host.
    AwaitStateCallbacks();
    client.reset();
    hosts[slot] = nullptr;
}

ErrorCode TestHost::Connect(std::uint16_t port, const std::string& path, bool audio, bool video) const {
    client->Setup(audio, video);
    return client->Connect("127.0.0.1", port, path, false, "");
}

bool TestHost::Play(std::uint16_t port, const std::string& path, bool audio, bool video) const {
    return Connect(port, path, audio, video) == ErrorCode::Success && client->Play(true, true) == ErrorCode::Success;
}

bool TestHost::AwaitPictures(int count) const {
    // The target is fixed at the call: with 5 pictures so far and a count of 3, it waits for 8.
    return WaitFor([this, target = pictures + count] { return pictures >= target; });
}

bool TestHost::AwaitSounds(int count) const {
    return WaitFor([this, target = sounds + count] { return sounds >= target; });
}

bool TestHost::AwaitState(StreamClientStatus state) const {
    return WaitFor([&] {
        const auto seen = Changes();
        // Looks at the latest change only, so a state that is soon left again can be missed.
        return !seen.empty() && seen.back().to == state;
    });
}

void TestHost::AwaitStateCallbacks() const {
    WaitFor([this] { return stateCallbacksRunning == 0; });
}

std::vector<StateChange> TestHost::Changes() const {
    const std::scoped_lock lock(mutex);
    return changes;
}
