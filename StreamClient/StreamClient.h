#pragma once

#include "StreamCommon/StreamTypes.h"

#include <functional>
#include <memory>
#include <stop_token>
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
///   Those of changes made on different threads may overlap and come out of order; `GetCurrentState` is the truth.
/// - Each frame callback has a thread of its own. Frames queue up behind a slow one, and beyond 200 they are dropped.
///
/// Inside callbacks
/// - Every operation may be called from every callback, and so may the destructor.
/// - A failed `Connect` calls the state callback on its own stack. Connecting again from there recurses for as long
///   as the server is down, so retry from a thread of your own.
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
    /// Stops a stream that still runs. Once destruction has begun no connection begins: `Setup` and `Connect` fail.
    /// When it returns, no callback is running on another thread or will start. It waits for that without a limit,
    /// so a callback that waits for the destroying thread is a deadlock. It also waits for a `Stop` on another thread,
    /// which is a matter of 20 s when the client is destroyed inside a frame callback for which that `Stop` waits.
    ~StreamClient();

    /// Chooses the media, and goes from `Disconnected` to `Ready`.
    ErrorCode Setup(bool audio, bool video);

    /// Goes from `Ready` to `Connected` if at least one of the chosen media can be played, or else to `Disconnected`.
    /// If a `Stop` comes between, it fails and leaves alone whatever the client has been told to do since.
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
    /// 1 to 8192 pixels a side. In every state, another size gives `MediaTypeFailed` and changes nothing.
    ErrorCode SetVideoOutputResolution(int width, int height);

private:
    struct Parts;
    friend StreamClientHandle; // The C interface, for `SetStateHandler` and `Close`.

    using StateHandler = std::function<void(StreamClientStatus, StreamClientStatus, ErrorCode)>;
    [[gnu::visibility("hidden")]] void SetStateHandler(StateHandler handler);
    /// All of destruction but the freeing. A second call returns at once.
    [[gnu::visibility("hidden")]] void Close();
    /// With a `connection`, only if that is still the client's.
    [[gnu::visibility("hidden")]] static void Stop(Parts& self, ErrorCode errorCode,
                                                   const std::stop_token& connection = {});
    [[gnu::visibility("hidden")]] static void OnErrorOccurred(Parts& self, ErrorCode errorCode);

    /// Shared with each operation under way, because the host may destroy the client from a callback in its middle.
    std::shared_ptr<Parts> parts;
};

} // namespace Core
