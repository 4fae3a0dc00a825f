/*
 * Joins the VP8 parser, the ring of encoded frames and the decoder thread to the shared video
 * pipeline. Packets enter at HandleRtpPacket, and each frame they complete is queued for the
 * decoder.
 */
#include "StreamClient/Video/Vp8CodecPipeline.h"

namespace {

// Until the first picture tells its own.
constexpr int kInitialWidth = 1920;
constexpr int kInitialHeight = 1080;

} // namespace

Vp8CodecPipeline::Vp8CodecPipeline(RingBuffer<DecodedVideoFrame>& outputRing)
    : VideoCodecPipeline("Vp8CodecPipeline", "VP8", outputRing) {
    Wire(rtpParser, decoderRunner);
}

ErrorCode Vp8CodecPipeline::Setup(const MediaDescriptionVideoVp8& /*description*/, bool enableSaveReceivedVideoToFile,
                                  const std::string& path) {
    const std::scoped_lock lock(mutex);
    if (!BeginSetup(enableSaveReceivedVideoToFile, path))
        return ErrorCode::SetupFailed;

    if (!decoderRunner.Setup(&encodedRing, &decodedRing, kInitialWidth, kInitialHeight)) {
        Log().Error("Failed to setup VP8 decoder");
        return ErrorCode::SetupFailed;
    }
    const ErrorCode result = SetupTransform();
    // Set only once both the decoder and the transform are ready.
    isSetUp = result == ErrorCode::Success;
    return result;
}

ErrorCode Vp8CodecPipeline::Start() {
    const std::scoped_lock lock(mutex);
    return BeginStart() ? StartRunners() : ErrorCode::WrongState;
}

void Vp8CodecPipeline::Stop() {
    const std::scoped_lock lock(mutex);
    StopAndClear(encodedRing);
}

void Vp8CodecPipeline::HandleRtpPacket(RtpPacketPtr packet) {
    rtpParser.Add(*packet);
    auto frame = rtpParser.TakeReadyFrame();
    // A frame that the ring refuses never reaches the decoder, and later frames may refer to it.
    // The parser is therefore told, so that it treats the frame like one lost on the way.
    if (frame && !CountPush(encodedRing.Push(std::move(frame)), packet->timestamp))
        rtpParser.OnFrameRefused();
}
