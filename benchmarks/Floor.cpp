/*
 * Finds what decoding and converting alone cost, with no network in between. `MeasureFloor` picks
 * the decoder and hands `Pace` a function that decodes one frame and converts its pictures. `Pace`
 * calls it at the rhythm of a live stream and takes the times. One `Converter` serves the whole
 * run, so its memory is allocated only once.
 */
#include "Platform/Transforms/AvDecoder.h"
#include "benchmarks/Measurement.h"

#include <libyuv.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <thread>

namespace {

/// Scales if need be and converts, into memory that is used again.
class Converter {
public:
    Converter(int width, int height)
        : width(width), height(height), scaled(3UL * width * height / 2), rgb(3UL * width * height) {}

    void Convert(std::uint8_t* const* planes, const int* strides, int sourceWidth, int sourceHeight) {
        const int area = width * height;
        // The planes lie one behind the other. For 1280x720, Y starts at 0, U at 921,600 and V a
        // quarter of that later, at 1,152,000.
        const std::array own{scaled.data(), &scaled[area], &scaled[area + area / 4]};
        const std::array ownStrides{width, width / 2, width / 2};
        if (sourceWidth != width) {
            libyuv::I420Scale(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], sourceWidth,
                              sourceHeight, own[0], width, own[1], width / 2, own[2], width / 2, width, height,
                              libyuv::kFilterBox);
            // From here on the conversion reads the scaled planes; otherwise it reads the
            // decoder's own, without a copy.
            planes = own.data();
            strides = ownStrides.data();
        }
        libyuv::I420ToRGB24(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], rgb.data(), 3 * width,
                            width, height);
    }

private:
    int width;
    int height;
    Bytes scaled;
    Bytes rgb;
};

Figures Pace(const std::vector<Bytes>& frames, const std::function<void(const Bytes&)>& show) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> times;
    double cpuBefore = 0;
    for (std::size_t i = 0; i < kPictures; ++i) {
        // What the first 30 pictures cost is dropped here, which leaves 90 for both figures.
        if (i == kFirstMeasured) {
            cpuBefore = CpuTime();
            times.clear();
        }
        // Each picture has a due time counted from the start, so the time spent on decoding does
        // not add up to a drift: picture 30 is due after 999.99 ms, however long the others took.
        std::this_thread::sleep_until(start + 33'333us * i);
        const double before = WallTime();
        // A clip with fewer frames than pictures starts again from its first frame.
        show(frames[i % frames.size()]);
        times.push_back(WallTime() - before);
    }
    return {.cpu = (CpuTime() - cpuBefore) / (kPictures - kFirstMeasured), .latency = Median(times)};
}

} // namespace

Figures MeasureFloor(const Clip& clip, bool isVp8, int width, int height) {
    Converter converter(width, height);
    if (!isVp8) {
        AvDecoder decoder(AV_CODEC_ID_H264);
        decoder.Open();
        // The filter puts start codes where the MP4 form of H.264 has lengths.
        return Pace(clip.Frames("-bsf:v h264_mp4toannexb"), [&](const Bytes& frame) {
            decoder.Send(frame);
            // One frame may yield no picture or several, so the decoder is emptied each time.
            while (const AvFramePtr picture = decoder.Receive())
                converter.Convert(picture->data, picture->linesize, picture->width, picture->height);
        });
    }

    vpx_codec_ctx_t decoder{};
    vpx_codec_dec_init(&decoder, vpx_codec_vp8_dx(), nullptr, 0);
    const Figures figures = Pace(clip.Frames(), [&](const Bytes& frame) {
        vpx_codec_decode(&decoder, frame.data(), static_cast<unsigned>(frame.size()), nullptr, 0);
        // Must be null again for each frame, as that starts a new walk over the pictures.
        vpx_codec_iter_t iterator = nullptr;
        while (const vpx_image_t* image = vpx_codec_get_frame(&decoder, &iterator))
            converter.Convert(image->planes, image->stride, static_cast<int>(image->d_w), static_cast<int>(image->d_h));
    });
    vpx_codec_destroy(&decoder);
    return figures;
}
