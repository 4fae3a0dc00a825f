/*
 * Wraps libavcodec's exchange of packets for frames in owning pointers. `Open` comes first, then
 * each `Send` is followed by calls of `Receive` until it returns null. A failed allocation throws,
 * whereas undecodable data merely yields no frame.
 */
#include "Platform/Transforms/AvDecoder.h"

#include <algorithm>
#include <new>

namespace {

template <class T>
T* Allocated(T* object) {
    if (!object)
        throw std::bad_alloc();
    return object;
}

} // namespace

AvDecoder::AvDecoder(AVCodecID codec)
    : context(Allocated(avcodec_alloc_context3(avcodec_find_decoder(codec)))), packet(Allocated(av_packet_alloc())) {
    context->log_level_offset = kAvSilence;
    context->thread_count = 1;
}

bool AvDecoder::Open(std::span<const std::uint8_t> configuration) {
    if (!configuration.empty()) {
        // FFmpeg may read beyond the end of the configuration, hence the zeroed padding. The
        // context frees this memory itself, so it must come from FFmpeg's allocator.
        void* copy = Allocated(av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        context->extradata = static_cast<std::uint8_t*>(copy);
        context->extradata_size = static_cast<int>(configuration.size());
        std::ranges::copy(configuration, context->extradata);
    }
    return avcodec_open2(context.get(), nullptr, nullptr) == 0;
}

bool AvDecoder::IsOpen() const {
    return avcodec_is_open(context.get()) != 0;
}

void AvDecoder::Send(std::span<const std::uint8_t> bytes, std::int64_t tag) {
    if (bytes.empty()) // An empty packet would end the stream.
        return;
    // The decoder makes its own padded copy of bytes that it is only lent.
    packet->data = const_cast<std::uint8_t*>(bytes.data());
    packet->size = static_cast<int>(bytes.size());
    packet->pts = tag;
    avcodec_send_packet(context.get(), packet.get());
}

AvFramePtr AvDecoder::Receive() {
    // A frame that was not filled last time is still here and is used again; only one that was
    // handed out needs a successor.
    if (!nextFrame)
        nextFrame.reset(Allocated(av_frame_alloc()));
    return avcodec_receive_frame(context.get(), nextFrame.get()) == 0 ? std::move(nextFrame) : nullptr;
}

void AvDecoder::Drain() {
    // A null packet starts the draining; after it the codec refuses input until it is flushed.
    avcodec_send_packet(context.get(), nullptr);
}

void AvDecoder::Flush() {
    // Before `Open` there is nothing to flush, so the call does nothing then.
    if (IsOpen())
        avcodec_flush_buffers(context.get());
}
