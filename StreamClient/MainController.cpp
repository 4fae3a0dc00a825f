/*
 * Takes a stream through its connection. Run starts Media Foundation; Connect starts Winsock,
 * opens the local ports, agrees on the stream over RTSP and starts the media; Stop ends the media
 * and gives the libraries back. A flag records each library start, so Stop returns just what was
 * taken, however far the connection came. One mutex keeps these three apart, and a second guards
 * the RTSP client, which Play and Pause use as well.
 */
#include "StreamClient/MainController.h"

#include "StreamClient/Network/WsUtils.h"
#include "StreamCommon/MfUtils.h"

namespace {

bool StartWinsock(const Log& log = Log()) {
    const bool started = WsUtils::StartWS();
    if (!started)
        log.Error("Failed to start Winsock");
    return started;
}

void ShutdownWinsock(bool& held, const Log& log = Log()) {
    // The flag is cleared before the call, so one start is never given back twice.
    if (std::exchange(held, false) && !WsUtils::ShutdownWS())
        log.Error("Failed to shutdown Winsock");
}

/// Without sockets the ports stay 0, and the medium is not set up with the server.
template <class Control>
void OpenSockets(Control& control, std::uint16_t& rtpPort, std::uint16_t& rtcpPort) {
    control.SetupRtpSocket();
    rtpPort = control.GetRtpPort();
    rtcpPort = control.GetRtcpPort();
}

} // namespace

MainController::MainController() {
    videoControl.errorCallback = [this](ErrorCode errorCode) { OnControlErrorOccurred(errorCode); };
    audioControl.errorCallback = videoControl.errorCallback;
    Log().Debug("Started WS.");
    holdsOwnWinsock = StartWinsock();
}

MainController::~MainController() {
    // Matches the start in the constructor; the one made by Connect is given back in Stop.
    ShutdownWinsock(holdsOwnWinsock);
}

ErrorCode MainController::Run(const std::stop_token& connection) {
    const std::scoped_lock lock(lifecycleMutex);
    // Checked under the lock: the token is cancelled before Stop is called, so a Run that gets the
    // lock after that Stop takes nothing that would be left over.
    if (connection.stop_requested())
        return ErrorCode::WrongState;
    // Lets the next Stop do its work again after an earlier connection was stopped.
    stopped = false;

    Log().Error("Starting MF...");
    holdsMediaFoundation = MfUtils::StartMF();
    CoUninitialize(); // Media Foundation outlives this thread, but its COM must not.
    if (!holdsMediaFoundation) {
        Log().Error("Failed to start Media Foundation");
        return ErrorCode::SetupFailed;
    }
    Log().Debug("Started MF.");
    return ErrorCode::Success;
}

ErrorCode MainController::Connect(const ConnectRequest& request, const std::stop_token& connection) {
    const std::scoped_lock lifecycleLock(lifecycleMutex);
    // Held to the end of the set-up, so Play and Pause wait until the client is connected or has
    // failed.
    const std::scoped_lock rtspLock(rtspMutex);
    if (connection.stop_requested())
        return ErrorCode::WrongState;
    // A second start beside the controller's own. The failures below do not undo it, since Stop
    // does so by the flag.
    holdsConnectionWinsock = StartWinsock();
    if (!holdsConnectionWinsock)
        return ErrorCode::SetupFailed;
    if (!rtspClient.Connect(request.ip, static_cast<std::uint16_t>(request.port), request.params, connection)) {
        Log().Error("Failed to connect to RTSP server.");
        return ErrorCode::ConnectionFailed;
    }

    // The sockets come before the RTSP set-up, because it needs the local ports; the server's
    // ports that it yields are what the media connect to afterwards.
    TrackPorts clientPorts;
    TrackPorts serverPorts;
    if (request.audio)
        OpenSockets(audioControl, clientPorts.audioRtp, clientPorts.audioRtcp);
    if (request.video)
        OpenSockets(videoControl, clientPorts.videoRtp, clientPorts.videoRtcp);
    if (!rtspClient.Setup(clientPorts, serverPorts, description)) {
        Log().Error("Failed to setup with RTSP server.");
        return ErrorCode::SetupFailed;
    }

    // A medium that fails has logged why, and does not take the other with it.
    const bool audioRuns = request.audio && StartAudio(serverPorts);
    const bool videoRuns = request.video && StartVideo(serverPorts, request);
    if (!audioRuns && !videoRuns) {
        Log().Error("Failed to start any of the requested media.");
        return ErrorCode::SetupFailed;
    }
    return ErrorCode::Success;
}

bool MainController::StartAudio(const TrackPorts& serverPorts, const Log& log) {
    log.Debug("Setting up audio...");
    const std::uint32_t server = rtspClient.GetServerAddress();
    // Each step runs only if the one before it succeeded, so Start is not called on a control
    // whose pipeline could not be set up.
    return audioControl.ConnectRtpSocket(server, serverPorts.audioRtp, serverPorts.audioRtcp) == ErrorCode::Success &&
           audioControl.Setup(description) == ErrorCode::Success && audioControl.Start() == ErrorCode::Success;
}

bool MainController::StartVideo(const TrackPorts& serverPorts, const ConnectRequest& request, const Log& log) {
    log.Debug("Setting up video...");
    const std::uint32_t server = rtspClient.GetServerAddress();
    return videoControl.ConnectRtpSocket(server, serverPorts.videoRtp, serverPorts.videoRtcp) == ErrorCode::Success &&
           videoControl.Setup(description, request.enableSaveReceivedVideoToFile, request.path) == ErrorCode::Success &&
           videoControl.Start() == ErrorCode::Success;
}

bool MainController::Play(bool videoTrack, bool audioTrack) {
    // Does without lifecycleMutex, so a frame callback that calls this cannot block a Stop that
    // holds that mutex and waits for the callback.
    const std::scoped_lock lock(rtspMutex);
    const bool granted = rtspClient.Play(videoTrack, audioTrack);
    if (!granted)
        Log().Error("Failed to request play to server.");
    return granted;
}

bool MainController::Pause(bool videoTrack, bool audioTrack) {
    const std::scoped_lock lock(rtspMutex);
    const bool granted = rtspClient.Pause(videoTrack, audioTrack);
    if (!granted)
        Log().Error("Failed to request pause to server.");
    return granted;
}

void MainController::StopDelivery() {
    // Takes neither mutex, so it does not have to wait for a Connect in progress.
    videoControl.StopDelivery();
    audioControl.StopDelivery();
}

void MainController::Stop() {
    const std::scoped_lock lock(lifecycleMutex);
    // A repeated Stop ends here until Run clears the flag.
    if (std::exchange(stopped, true))
        return;
    StopDelivery(); // No sound while the video waits for a slow callback.
    videoControl.Stop();
    audioControl.Stop();

    // Comes after both media have stopped, because their decoders depend on Media Foundation;
    // Winsock follows for the sake of their sockets.
    if (std::exchange(holdsMediaFoundation, false)) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); // For `ShutdownMF` to end.
        if (!MfUtils::ShutdownMF())
            Log().Error("Failed to shutdown Media Foundation");
    }
    ShutdownWinsock(holdsConnectionWinsock);
}

void MainController::Close() {
    // Delivery has ended once this returns, so only callbacks already under way are left to wait
    // for.
    Stop();
    // Without the lock, which a callback's cancelled `Connect` needs to find that out. It touches nothing else.
    videoControl.WaitForCallbacks();
    audioControl.WaitForCallbacks();
}

// This and the setters below go straight to the controls without a lock of the controller, so they
// do not wait for a running Connect or Stop.
void MainController::SetVideoFrameReceivedEvent(VideoFrameReceivedCallback callback) {
    videoControl.SetVideoFrameReceivedEvent(callback);
}

void MainController::SetAudioFrameReceivedEvent(AudioFrameReceivedCallback callback) {
    audioControl.SetAudioFrameReceivedEvent(callback);
}

void MainController::SetPacketLossStrategy(PacketLossStrategy strategy) {
    videoControl.SetPacketLossStrategy(strategy);
}

ErrorCode MainController::SetVideoOutputResolution(int width, int height) {
    return videoControl.SetVideoOutputResolution(width, height);
}

void MainController::OnControlErrorOccurred(ErrorCode errorCode) const {
    Log().Error("Error occurred: %i", static_cast<int>(errorCode));
    // Other codes end with the log line. The call has to stay the last statement, since no member
    // may be touched after it.
    if (errorCode == ErrorCode::RunnerFailed && errorCallback)
        errorCallback(errorCode); // May destroy this controller.
}
