#pragma once

#include "StreamClient/Video/EncodedVideoFrame.h"
#include "StreamClient/Video/VideoDecoderRunner.h"

#include <vpx/vpx_decoder.h>

/// The thread that decodes VP8 frames into I420 pictures with libvpx.
class Vp8DecoderRunner final : public VideoDecoderRunner {
public:
    Vp8DecoderRunner() : VideoDecoderRunner("Vp8DecoderRunner", "VP8") {}
    ~Vp8DecoderRunner() override { StopThread(); }

    /// The size holds until a picture has another.
    bool Setup(RingBuffer<EncodedVideoFrame>* encoded, RingBufferIMFSample* decoded, int initialWidth,
               int initialHeight);

private:
    struct ContextDeleter {
        void operator()(vpx_codec_ctx_t* context) const;
    };

    void Run() override;
    void PushImage(const vpx_image_t& image, std::int64_t timestamp, const Log& log = Log());
    bool FrameResolutionChange(int newWidth, int newHeight);

    RingBuffer<EncodedVideoFrame>* encodedRing = nullptr;
    std::unique_ptr<vpx_codec_ctx_t, ContextDeleter> decoderContext;
    int width = 0;
    int height = 0;
};
