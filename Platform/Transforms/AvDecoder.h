#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <memory>
#include <span>

/// Frees an FFmpeg object with the function that takes the address of its pointer.
template <auto Free>
struct AvDeleter {
    template <class T>
    void operator()(T* object) const {
        Free(&object);
    }
};

using AvFramePtr = std::unique_ptr<AVFrame, AvDeleter<av_frame_free>>;

/// Added to the level of each message of one FFmpeg object, this puts it beyond even `AV_LOG_TRACE`. That keeps the
/// host's stderr clean without touching FFmpeg's process-wide log settings.
inline constexpr int kAvSilence = 100;

/// A silent libavcodec decoder that works on the calling thread.
class AvDecoder {
public:
    explicit AvDecoder(AVCodecID codec);

    /// For the settings that must be made before `Open`.
    AVCodecContext& Context() { return *context; }
    bool Open(std::span<const std::uint8_t> configuration = {});
    bool IsOpen() const;

    /// What cannot be decoded is swallowed. Every frame is to be received before the next call.
    void Send(std::span<const std::uint8_t> bytes, std::int64_t tag = AV_NOPTS_VALUE);
    /// The next frame, with the tag of its first bytes in `pts`, or null.
    AvFramePtr Receive();
    /// Makes the frames that are held back ready to be received. Only `Flush` may follow that.
    void Drain();
    void Flush();

private:
    std::unique_ptr<AVCodecContext, AvDeleter<avcodec_free_context>> context;
    std::unique_ptr<AVPacket, AvDeleter<av_packet_free>> packet;
    AvFramePtr nextFrame;
};
