/*
 * Drives a streaming session by pairing a state machine, which decides whether an operation may go
 * ahead, with a controller that does the work. `Setup` has to reach Ready before `Connect` is let
 * in, and `Play` and `Pause` likewise ask the state first. Every way of ending a stream runs
 * through the static `Stop`, be it a failed connect, a runner error, a call from the host or the
 * destructor. State and controller sit in a shared `Parts`, so an operation can finish even if a
 * callback destroys the client meanwhile.
 */
#include "StreamClient/StreamClient.h"

#include "StreamClient/MainController.h"
#include "StreamClient/StreamClientState.h"

#include <system_error>

namespace Core {

namespace {

/// On a thread of its own, so that the host's thread may be in any COM apartment.
ErrorCode StartMediaFoundation(MainController& controller, const std::stop_token& connection, const Log& log = Log()) {
    // This is what the caller gets if the thread cannot be started.
    ErrorCode result = ErrorCode::SetupFailed;
    try {
        // The captures by reference hold because `join` returns only after the lambda has ended.
        std::thread([&] { result = controller.Run(connection); }).join();
    } catch (const std::system_error&) {
        log.Error("Failed connecting... Could not start the worker thread.");
    }
    return result;
}

ErrorCode Refuse(ErrorCode result, const char* message, const Log& log = Log()) {
    log.Error("%s", message);
    return result;
}

} // namespace

// An operation that changes the state holds these in `self`, and does not touch `this` from then on.
struct [[gnu::visibility("hidden")]] StreamClient::Parts {
    StreamClientState state;
    MainController controller;
    // Atomic because `Setup` may write these while `Connect` reads them on another thread.
    std::atomic<bool> audio = false;
    std::atomic<bool> video = false;
};

StreamClient::StreamClient() : parts(std::make_shared<Parts>()) {
    // The controller is itself part of `Parts`, so a shared pointer in its callback would form a
    // cycle and keep both alive for good. `lock` holds them for the length of one call, and gives
    // nothing once they are being destroyed.
    parts->controller.errorCallback = [weak = std::weak_ptr(parts)](ErrorCode errorCode) {
        if (const auto self = weak.lock())
            OnErrorOccurred(*self, errorCode);
    };
}

StreamClient::~StreamClient() {
    Close();
}

void StreamClient::Close() {
    if (!parts->state.Close())
        return;
    // In Ready and Disconnected there is no stream to end, so no Disconnecting is announced. The
    // two calls below are made either way.
    if (!parts->state.IsReady() && !parts->state.IsDisconnected())
        Stop(ErrorCode::Success);
    parts->state.Retire();
    parts->controller.Close(); // Inside the `Disconnecting` callback, this is what ends the stream.
}

ErrorCode StreamClient::Setup(bool audio, bool video) {
    Log().Debug("StreamClient Setup (audio: %i| video: %i)", audio, video);
    if (!audio && !video)
        return Refuse(ErrorCode::InvalidArgument, "Failed to Setup StreamClient. Audio and Video are false.");
    const auto self = parts;
    // Stored before the state changes, since a `Connect` on another thread may copy both flags as
    // soon as it sees Ready.
    self->audio = audio;
    self->video = video;
    if (!self->state.GoToReady(ErrorCode::Success))
        return Refuse(ErrorCode::WrongState, "Failed to Setup StreamClient. Wrong State.");
    return ErrorCode::Success;
}

ErrorCode StreamClient::Connect(const std::string& ip, int port, const std::string& params,
                                bool enableSaveReceivedVideoToFile, const std::string& path) {
    Log().Debug("Connecting...");
    const auto self = parts;
    // This check and the next only pick the more telling error. The state can still change after
    // them, so `GoToConnecting` has the final say.
    if (self->state.IsConnected())
        return Refuse(ErrorCode::AlreadyConnected, "Failed connecting... Already connected.");
    if (!self->state.IsReady())
        return Refuse(ErrorCode::NotReady, "Failed connecting... Not ready.");

    const ConnectRequest request{ip, port, params, enableSaveReceivedVideoToFile, path, self->audio, self->video};
    // One source for each attempt. The state gets the source and the steps below get its token,
    // which ties them to this attempt and not to a later one.
    const std::stop_source cancellation;
    const std::stop_token connection = cancellation.get_token();
    if (!self->state.GoToConnecting(ErrorCode::Success, cancellation))
        return Refuse(ErrorCode::WrongState, "Failed connecting... Wrong State.");

    ErrorCode result = StartMediaFoundation(self->controller, connection);
    if (result == ErrorCode::Success)
        result = self->controller.Connect(request, connection);
    // Refused if the attempt was ended meanwhile; the controller may be connected by then, so this
    // goes through the same cleanup as a failure.
    if (result == ErrorCode::Success && !self->state.GoToConnected(result, connection))
        result = ErrorCode::WrongState;
    if (result == ErrorCode::Success)
        return result;

    // Only reached on failure. `Stop` returns at once if the state refuses it, so `AwaitStop`
    // follows before the caller gets the result.
    Stop(*self, result, connection);
    self->state.AwaitStop();
    return result;
}

ErrorCode StreamClient::Play(bool videoTrack, bool audioTrack) {
    Log().Debug("Play.");
    const auto self = parts;
    // The state callback may have moved the client on, and the server is then not to be told otherwise.
    if (!self->state.GoToPlaying(ErrorCode::Success) || !self->state.IsPlaying())
        return ErrorCode::WrongState;
    // The state has already moved to Playing here, and a failed request does not move it back.
    return self->controller.Play(videoTrack, audioTrack) ? ErrorCode::Success : ErrorCode::RequestFailed;
}

ErrorCode StreamClient::Pause(bool videoTrack, bool audioTrack) {
    Log().Debug("Pause.");
    const auto self = parts;
    if (!self->state.GoToPaused(ErrorCode::Success) || !self->state.IsPaused())
        return ErrorCode::WrongState;
    return self->controller.Pause(videoTrack, audioTrack) ? ErrorCode::Success : ErrorCode::RequestFailed;
}

void StreamClient::Stop(ErrorCode errorCode) {
    // Keeps the parts alive through both calls, even if a state callback destroys the client.
    const auto self = parts;
    self->controller.StopDelivery(); // First, so that it holds also for a `Stop` that finds another at work.
    Stop(*self, errorCode);
}

void StreamClient::Stop(Parts& self, ErrorCode errorCode, const std::stop_token& connection) {
    Log().Debug("Stop.");
    // Lets through only a caller whose change of state is accepted; the others leave the
    // controller alone. Disconnected is entered after `controller.Stop` has returned, not before.
    if (!self.state.GoToDisconnecting(errorCode, connection))
        return;
    self.controller.Stop();
    self.state.GoToDisconnected(errorCode);
}

ErrorCode StreamClient::Decline(ErrorCode errorCode) {
    Log().Debug("Decline.");
    const auto self = parts;
    if (!self->state.IsReady())
        return Refuse(ErrorCode::NotReady, "Failed to Decline. Client is not ready.");
    // Goes from Ready straight to Disconnected, as there is no connection for the controller to
    // stop. This fails if the state has changed since the check above.
    if (!self->state.GoToDisconnected(errorCode))
        return Refuse(ErrorCode::IllegalStateError, "Failed to Decline. Illegal state error.");
    return ErrorCode::Success;
}

StreamClientStatus StreamClient::GetCurrentState() const {
    return parts->state.GetState();
}

void StreamClient::SetStateChangedEvent(StateChangedCallback callback) {
    // Both setters end in the same `SetCallback`, so they do not add up to two independent
    // handlers.
    SetStateHandler(callback);
}

void StreamClient::SetStateHandler(StateHandler handler) {
    parts->state.SetCallback(std::move(handler));
}

void StreamClient::SetVideoFrameReceivedEvent(VideoFrameReceivedCallback callback) {
    parts->controller.SetVideoFrameReceivedEvent(callback);
}

void StreamClient::SetAudioFrameReceivedEvent(AudioFrameReceivedCallback callback) {
    parts->controller.SetAudioFrameReceivedEvent(callback);
}

void StreamClient::SetPacketLossStrategy(PacketLossStrategy packetLossStrategy) {
    parts->controller.SetPacketLossStrategy(packetLossStrategy);
}

ErrorCode StreamClient::SetVideoOutputResolution(int width, int height) {
    return parts->controller.SetVideoOutputResolution(width, height);
}

void StreamClient::OnErrorOccurred(Parts& self, ErrorCode errorCode) {
    Log().Error("Error occurred: %i", static_cast<int>(errorCode));
    // Other errors are only logged and the stream goes on. This one ends it, and the state is
    // given `StreamFailure` as the reason.
    if (errorCode == ErrorCode::RunnerFailed) {
        Log().Error("Stopping stream due to error.");
        self.controller.StopDelivery();
        Stop(self, ErrorCode::StreamFailure);
    }
}

} // namespace Core
