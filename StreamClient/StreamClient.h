#pragma once

#include "StreamCommon/StreamTypes.h"

#include <functional>
#include <memory>
#include <string>

struct StreamClientHandle;

namespace Core {

/// Plays one RTSP stream: `Setup`, `Connect`, `Play` and `Pause` as needed, `Stop`, and from the top again if wanted.
/// Pictures come only once `SetVideoOutputResolution` has given their size.
///
/// Threads
/// - Make one of `Setup`, `Connect`, `Play`, `Pause` and `Decline` at a time. They block, for at most 10 s a request.
/// - `Stop`, `GetCurrentState` and the setters may be called from any thread at any time.
/// - The state callback runs on the thread that makes the change: the caller's, or one of ours after a failure.
///   Each frame callback has a thread of its own. Frames queue up behind a slow one, and beyond 200 they are dropped.
///
/// Inside callbacks
/// - Every operation may be called from every callback.
/// - The client may be destroyed as soon as it has been seen `Disconnected`, on another thread or inside that state
///   callback. It must not be destroyed inside a frame callback, which includes the state callbacks of a `Stop`
///   that was called from one.
/// - A frame on which the callback throws is offered again. The tenth exception stops the stream with
///   `StreamFailure`. An exception from the state callback reaches the caller of the operation, except in a stop.
///
/// Frames
/// - The bytes are valid until the callback returns.
/// - A picture is width x height x 3 bytes: B, G, R for each pixel, the top row first, no padding. After a change
///   of size, pictures of the old one may still come; `length` tells them apart.
/// - The last picture comes again after every 100 ms without a new one.
class [[gnu::visibility("default")]] StreamClient {
public:
    StreamClient();
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;
    /// Stops a stream that still runs, and waits for its frame callbacks to return. No callback comes afterwards.
    ~StreamClient();

    /// Chooses the media, and goes from `Disconnected` to `Ready`.
    ErrorCode Setup(bool audio, bool video);

    /// Goes from `Ready` to `Connected` if at least one of the chosen media can be played, or else to `Disconnected`.
    /// @param ip      The server's numeric IPv4 address.
    /// @param params  The stream's path and query, without a leading "/".
    /// @param path    Where to save the compressed video if asked to; empty for a default name in the current folder.
    ErrorCode Connect(const std::string& ip, int port, const std::string& params, bool enableSaveReceivedVideoToFile,
                      const std::string& path);

    /// One flag alone addresses that track; both or neither address the whole stream. The state changes first, and
    /// stays changed when the result is `RequestFailed`.
    ErrorCode Play(bool videoTrack, bool audioTrack);
    ErrorCode Pause(bool videoTrack, bool audioTrack);

    /// Ends the stream, and interrupts a request that waits for the server. `errorCode` comes with both state
    /// changes. It waits up to 20 s for a frame callback on another thread, and none starts after it has returned.
    /// While another `Stop` is at work it waits for nothing.
    void Stop(ErrorCode errorCode);

    /// Goes from `Ready` back to `Disconnected`, with `errorCode` in the callback.
    ErrorCode Decline(ErrorCode errorCode);

    StreamClientStatus GetCurrentState() const;

    // These settings last for the client's life. A null callback means none.
    void SetStateChangedEvent(StateChangedCallback callback);
    void SetVideoFrameReceivedEvent(VideoFrameReceivedCallback callback);
    void SetAudioFrameReceivedEvent(AudioFrameReceivedCallback callback);
    /// `WaitForKeyFrame` unless set.
    void SetPacketLossStrategy(PacketLossStrategy packetLossStrategy);
    /// 1 to 8192 pixels a side. While video runs, another size gives `MediaTypeFailed` and changes nothing.
    ErrorCode SetVideoOutputResolution(int width, int height);

private:
    struct Parts;
    friend StreamClientHandle; // The C interface's state callback has plain integers for parameters.

    using StateHandler = std::function<void(StreamClientStatus, StreamClientStatus, ErrorCode)>;
    [[gnu::visibility("hidden")]] void SetStateHandler(StateHandler handler);
    [[gnu::visibility("hidden")]] static void Stop(Parts& self, ErrorCode errorCode);
    [[gnu::visibility("hidden")]] static void OnErrorOccurred(Parts& self, ErrorCode errorCode);

    /// Shared with each operation under way, because the host may destroy the client from a callback in its middle.
    std::shared_ptr<Parts> parts;
};

} // namespace Core
