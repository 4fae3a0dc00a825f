/*
 * Exposes the C++ stream client to C callers as plain functions on an opaque handle. Calls pass
 * through one guard, which refuses null pointers, runs the operation and turns its outcome into an
 * int32_t, so that no C++ exception crosses into C frames. Destruction and the report of a failed
 * callback bypass the guard. The handle is itself the client object, and the caller owns it from
 * creation until it is destroyed.
 */
#include "ManagedWrapper/StreamClientApi.h"

#include "StreamClient/Media/HostCallback.h"
#include "StreamClient/StreamClient.h"

// Derives from the client, so the C handle needs no casts, and makes Close available to the
// functions below.
struct StreamClientHandle : Core::StreamClient {
    using StreamClient::Close;

    void SetStateCallback(StreamClient_StateChangedCallback callback) {
        const auto relay = [callback](StreamClientStatus oldState, StreamClientStatus newState, ErrorCode errorCode) {
            callback(static_cast<int32_t>(oldState), static_cast<int32_t>(newState), static_cast<int32_t>(errorCode));
        };
        // A null callback must become an empty handler: wrapped in the relay, it would pass for a
        // set one and be called on a state change.
        SetStateHandler(callback ? StateHandler(relay) : nullptr);
    }
};

namespace {

/// Runs an operation if its pointers are all there, and lets no exception out.
template <class Operation>
int32_t Guarded(bool argumentsGiven, Operation operation) noexcept {
    // Tested before the operation runs, since the operations dereference the client unchecked.
    if (!argumentsGiven)
        return static_cast<int32_t>(ErrorCode::InvalidArgument);
    try {
        // Operations without a result report Success; the codes or states that others return are
        // passed on as integers.
        if constexpr (std::is_void_v<decltype(operation())>) {
            operation();
            return static_cast<int32_t>(ErrorCode::Success);
        } else {
            return static_cast<int32_t>(operation());
        }
    } catch (...) {
        return static_cast<int32_t>(ErrorCode::IllegalStateError);
    }
}

} // namespace

StreamClientHandle* StreamClient_Create() {
    StreamClientHandle* client = nullptr;
    // If construction throws, `client` is still null, and that is the caller's only sign of
    // failure.
    Guarded(true, [&] { client = new StreamClientHandle; });
    return client;
}

void StreamClient_Destroy(StreamClientHandle* client) {
    // Null is allowed here, as delete ignores it.
    delete client;
}

void StreamClient_Close(StreamClientHandle* client) {
    Guarded(client, [=] { client->Close(); });
}

int32_t StreamClient_Setup(StreamClientHandle* client, int32_t audio, int32_t video) {
    return Guarded(client, [=] { return client->Setup(audio, video); });
}

int32_t StreamClient_Connect(StreamClientHandle* client, const char* ip, int32_t port, const char* params,
                             int32_t enableSaveReceivedVideoToFile, const char* path) {
    // The path is required even when the flag is 0.
    return Guarded(client && ip && params && path,
                   [=] { return client->Connect(ip, port, params, enableSaveReceivedVideoToFile, path); });
}

int32_t StreamClient_Play(StreamClientHandle* client, int32_t videoTrack, int32_t audioTrack) {
    return Guarded(client, [=] { return client->Play(videoTrack, audioTrack); });
}

int32_t StreamClient_Pause(StreamClientHandle* client, int32_t videoTrack, int32_t audioTrack) {
    return Guarded(client, [=] { return client->Pause(videoTrack, audioTrack); });
}

void StreamClient_Stop(StreamClientHandle* client, int32_t errorCode) {
    // Integers are taken as they come: the braces convert them without checking that ErrorCode has
    // such a value.
    Guarded(client, [=] { client->Stop(ErrorCode{errorCode}); });
}

int32_t StreamClient_Decline(StreamClientHandle* client, int32_t errorCode) {
    return Guarded(client, [=] { return client->Decline(ErrorCode{errorCode}); });
}

int32_t StreamClient_GetCurrentState(StreamClientHandle* client) {
    return Guarded(client, [=] { return client->GetCurrentState(); });
}

int32_t StreamClient_SetVideoOutputResolution(StreamClientHandle* client, int32_t width, int32_t height) {
    return Guarded(client, [=] { return client->SetVideoOutputResolution(width, height); });
}

void StreamClient_SetPacketLossStrategy(StreamClientHandle* client, int32_t strategy) {
    Guarded(client, [=] { client->SetPacketLossStrategy(PacketLossStrategy{strategy}); });
}

void StreamClient_SetStateChangedEvent(StreamClientHandle* client, StreamClient_StateChangedCallback callback) {
    // Only the client is checked; a null callback gets through and clears the handler.
    Guarded(client, [=] { client->SetStateCallback(callback); });
}

void StreamClient_SetVideoFrameReceivedEvent(StreamClientHandle* client,
                                             StreamClient_VideoFrameReceivedCallback callback) {
    Guarded(client, [=] { client->SetVideoFrameReceivedEvent(callback); });
}

void StreamClient_SetAudioFrameReceivedEvent(StreamClientHandle* client,
                                             StreamClient_AudioFrameReceivedCallback callback) {
    Guarded(client, [=] { client->SetAudioFrameReceivedEvent(callback); });
}

void StreamClient_ReportCallbackFailure() {
    HostCallback::ReportFailure();
}
