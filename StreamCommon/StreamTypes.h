#pragma once

#include <cstdint>

/// The result of an operation, and the cause that comes with every state change.
enum class ErrorCode : std::int32_t {
    Success = 100000,
    IllegalStateError = 104004,
    InvalidArgument = 104005,
    SetupFailed = 104008,
    AlreadyConnected = 104009,
    NotReady = 104010,
    WrongState = 104011,
    ConnectionFailed = 104012,
    RequestFailed = 104013,
    MediaTypeFailed = 104015,
    StreamFailure = 104016,
    RunnerFailed = 104017,
};

enum class StreamClientStatus : std::int32_t {
    Connecting = 0,
    Connected = 1,
    Playing = 2,
    Paused = 3,
    Disconnected = 4,
    Ready = 5,
    Disconnecting = 6,
};

/// What becomes of the video after a lost packet. Any other value counts as `DropFrame`.
enum class PacketLossStrategy : std::int32_t {
    DropFrame = 0,       ///< Only the broken frame is dropped; later pictures may show damage until a key frame.
    WaitForKeyFrame = 1, ///< No new picture comes until a whole key frame has arrived.
};

using StateChangedCallback = void (*)(StreamClientStatus oldState, StreamClientStatus newState, ErrorCode errorCode);

/// One picture: the bytes B, G, R for each pixel, the top row first, rows not padded.
using VideoFrameReceivedCallback = void (*)(const std::uint8_t* data, std::int32_t length);

/// One block of interleaved signed 16-bit PCM. `timestamp` counts the sound decoded before it, in units of 100 ns.
using AudioFrameReceivedCallback = void (*)(const std::uint8_t* data, std::int32_t length, std::int64_t timestamp,
                                            std::int32_t samplesPerSecond, std::int32_t numOfChannels,
                                            std::int32_t bitsPerSample);
