#pragma once

#include "StreamClient/Audio/AudioControl.h"
#include "StreamClient/Rtsp/RtspClient.h"
#include "StreamClient/Video/VideoControl.h"

/// Where to connect, and what to play.
struct ConnectRequest {
    std::string ip;
    int port = 0;
    std::string params;
    bool enableSaveReceivedVideoToFile = false;
    std::string path;
    bool audio = false;
    bool video = false;
};

/// Owns all that one stream needs below the facade. A connection is `Run`, `Connect`, and at last `Stop`, which
/// may come from any thread at any point of it, once the connection's token is cancelled: that wakes and fails the
/// steps that were given it. The setters may come from any thread too.
class MainController {
public:
    MainController();
    ~MainController();

    /// Told of `RunnerFailed`, on the thread that reports it. To be set before the first connection.
    std::function<void(ErrorCode)> errorCallback;

    /// Starts Media Foundation. On a thread without COM, which it leaves so.
    ErrorCode Run(const std::stop_token& connection);
    /// Succeeds when the RTSP set-up does and at least one of the wanted media runs.
    ErrorCode Connect(const ConnectRequest& request, const std::stop_token& connection);
    bool Play(bool videoTrack, bool audioTrack);
    bool Pause(bool videoTrack, bool audioTrack);

    /// No further frame goes to the host. Returns at once.
    void StopDelivery();
    /// Ends the media and gives back what the connection has taken. The RTSP connection stays open.
    void Stop();
    /// When no connection can begin any more: stops, and waits for every frame callback on another thread.
    void Close();

    void SetVideoFrameReceivedEvent(VideoFrameReceivedCallback callback);
    void SetAudioFrameReceivedEvent(AudioFrameReceivedCallback callback);
    void SetPacketLossStrategy(PacketLossStrategy strategy);
    ErrorCode SetVideoOutputResolution(int width, int height);

private:
    bool StartAudio(const TrackPorts& serverPorts, const Log& log = Log());
    bool StartVideo(const TrackPorts& serverPorts, const ConnectRequest& request, const Log& log = Log());
    void OnControlErrorOccurred(ErrorCode errorCode) const;

    /// Held by `Run`, `Connect` and `Stop`. `Stop` waits for the frame callbacks under it, so nothing that they may
    /// call meanwhile takes it.
    std::mutex lifecycleMutex;
    bool stopped = false;
    bool holdsOwnWinsock = false; ///< The start that lasts as long as the controller.
    bool holdsConnectionWinsock = false;
    bool holdsMediaFoundation = false;
    VideoControl videoControl;
    AudioControl audioControl;

    std::mutex rtspMutex; ///< Taken after `lifecycleMutex`.
    RtspClient rtspClient;
    SDP description;
};
