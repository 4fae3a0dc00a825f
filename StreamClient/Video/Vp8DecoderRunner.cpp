/*
 * Decodes queued VP8 frames with libvpx on a thread of its own and passes the images on as I420
 * samples. Setup creates the decoder context and the first output type before the thread starts.
 * From then on Run and its helpers use them, and the current size, without a lock, so no other
 * thread may touch them.
 */
#include "StreamClient/Video/Vp8DecoderRunner.h"

#include "StreamClient/Media/TransformSteps.h"
#include "StreamClient/Video/VpxUtils.h"

#include <vpx/vp8dx.h>

void Vp8DecoderRunner::ContextDeleter::operator()(vpx_codec_ctx_t* context) const {
    vpx_codec_destroy(context); // Harmless on a context that was never initialised.
    delete context;
}

bool Vp8DecoderRunner::Setup(RingBuffer<EncodedVideoFrame>* encoded, RingBufferIMFSample* decoded, int initialWidth,
                             int initialHeight) {
    const auto fail = [log = Log()](const std::string& message) {
        log.Error("%s", message.c_str());
        return false;
    };
    if (IsInitialized())
        return fail("Setup is already done");
    if (!encoded)
        return fail("pVp8EncodedRingBuffer parameter is null");
    if (!decoded)
        return fail("pDecodedSampleRingBuffer parameter is null");
    encodedRing = encoded;
    decodedRing = decoded;

    // Owned by a local until nothing more can fail, so each early return below also frees the
    // context.
    std::unique_ptr<vpx_codec_ctx_t, ContextDeleter> context(new vpx_codec_ctx_t{});
    if (const auto error = vpx_codec_dec_init(context.get(), vpx_codec_vp8_dx(), nullptr, 0); error != VPX_CODEC_OK)
        return fail(StringFormat("Failed to initialize libvpx decoder, error: %.2X\n", error));
    if (initialWidth <= 0 || initialHeight <= 0)
        return fail("Failed to set frame resolution.");
    width = initialWidth;
    height = initialHeight;
    outputMediaType = CreateOutputMediaType(MFVideoFormat_I420, width, height);
    if (!outputMediaType)
        return fail("Failed to create output media type");

    decoderContext = std::move(context);
    SetInitialized();
    return true;
}

void Vp8DecoderRunner::Run() {
    Log().Info("Thread started: VP8 decoder");
    while (!StopRequested()) {
        if (!encodedRing->AcquireReadBuffer(kInputTimeout, StopToken()))
            continue;
        // The frame is taken out of the ring before it is decoded, and lives until the end of this
        // pass.
        const auto frame = encodedRing->ReleaseReadBuffer();
        const auto length = static_cast<unsigned>(frame->data.size());
        const auto error = vpx_codec_decode(decoderContext.get(), frame->data.data(), length, nullptr, 0);
        // An error does not end the thread. It is logged, and the next frame gets its chance.
        if (error != VPX_CODEC_OK)
            Log().Error("VPX decode error result %.2X\n", error);

        // The iterator has to start at null for each decoded frame. The images belong to the
        // decoder and hold only until the next decode call, which is why PushImage copies them.
        vpx_codec_iter_t iterator = nullptr;
        while (const vpx_image_t* image = vpx_codec_get_frame(decoderContext.get(), &iterator))
            PushImage(*image, static_cast<std::int64_t>(frame->timestamp));
    }
}

void Vp8DecoderRunner::PushImage(const vpx_image_t& image, std::int64_t timestamp, const Log& log) {
    // These are the visible sides. The stored planes can be larger, as VP8 codes blocks of 16 x
    // 16: 1080 rows take 68 blocks, which makes 1088 rows.
    const int imageWidth = static_cast<int>(image.d_w);
    const int imageHeight = static_cast<int>(image.d_h);
    // Without its own type the picture would be read with another size.
    if ((imageWidth != width || imageHeight != height) && !FrameResolutionChange(imageWidth, imageHeight))
        return;

    ComPtr<IMFSample> picture;
    if (VpxUtils::ImageToIMFSample(image, timestamp, picture.Put()))
        PushPicture(*picture);
    else
        log.Error("Failed to create IMFSample from VpxImage");
}

// The size is noted only after the type has taken it, so after a failure the next picture tries
// again. The type is announced before PushImage pushes the first picture of the new size.
bool Vp8DecoderRunner::FrameResolutionChange(int newWidth, int newHeight) {
    if (Failed(MFSetAttributeSize(outputMediaType.get(), MF_MT_FRAME_SIZE, newWidth, newHeight),
               "Failed to set frame resolution."))
        return false;
    width = newWidth;
    height = newHeight;
    AnnounceOutputMediaType();
    return true;
}
