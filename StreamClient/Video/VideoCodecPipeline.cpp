/*
 * Links a codec's parser and decoder to the shared transform: the decoder fills the decoded ring,
 * the transform reads it and fills the output ring. The codec's class calls Wire once, then the
 * set-up steps, then the start steps, and StopAndClear at the end. The mutex keeps the host's
 * choice of size from falling between the steps of a set-up.
 */
#include "StreamClient/Video/VideoCodecPipeline.h"

#include "StreamClient/Video/MetricsEvaluator.h"

VideoCodecPipeline::VideoCodecPipeline(std::string_view name, const char* codec,
                                       RingBuffer<DecodedVideoFrame>& outputRing)
    : CodecPipeline(name), codec(codec), outputRing(outputRing) {}

// The parser and the decoder belong to the derived class, whose members do not exist yet while
// this base is constructed; hence a call of its own. Only their addresses are kept, and the other
// methods use them without a null check.
void VideoCodecPipeline::Wire(VideoRtpParser& codecParser, VideoDecoderRunner& codecDecoder) {
    parser = &codecParser;
    decoder = &codecDecoder;
    ReportErrorsOf(*decoder);
    ReportErrorsOf(transformRunner);
    // Runs on the decoder thread, without the mutex.
    decoder->onOutputMediaTypeChanged = [this](IMFMediaType* type) { transformRunner.SetInputMediaType(type); };
}

ErrorCode VideoCodecPipeline::SetVideoOutputResolution(int width, int height) {
    const std::scoped_lock lock(mutex);
    const ErrorCode result = transformRunner.SetVideoOutputResolution(width, height);
    // The transform is not set up yet. The size is kept for SetupTransform and reported as a
    // success, so the caller may treat it as accepted. With the mutex held, no set-up can read the
    // old size while the new one is being stored.
    if (result == ErrorCode::WrongState) {
        Log(name).Error("Output not set since TransformRunner is not setup yet. Will apply as soon as setup is done.");
        requestedWidth = width;
        requestedHeight = height;
        return ErrorCode::Success;
    }
    if (result != ErrorCode::Success)
        Log(name).Error("Failed to set video stream output");
    return result;
}

void VideoCodecPipeline::SetPacketLossStrategy(PacketLossStrategy strategy) {
    Log(name).Warning("Setting packet loss strategy to: %i", static_cast<int>(strategy));
    parser->packetLossStrategy = strategy;
}

bool VideoCodecPipeline::BeginSetup(bool enableSaveReceivedVideoToFile, const std::string& path, const Log& log) {
    if (IsSecondSetup(log))
        return false;
    // A file that cannot be opened is only logged by the parser; the set-up goes on without it.
    if (enableSaveReceivedVideoToFile)
        parser->EnableSaveVideoToFile(path);
    return true;
}

ErrorCode VideoCodecPipeline::SetupTransform(const Log& log) {
    // The decoder has to be set up first, since its output type is the transform's input type. The
    // size is still -1 by -1 if the host asked for none.
    if (transformRunner.Setup(decoder->GetOutputMediaType(), &decodedRing, &outputRing, requestedWidth,
                              requestedHeight))
        return ErrorCode::Success;
    log.Error("Failed to setup video transformer");
    return ErrorCode::SetupFailed;
}

bool VideoCodecPipeline::BeginStart(const Log& log) {
    isStarted = true;
    if (!isSetUp)
        log.Error("Failed to start. Must setup first.");
    return isSetUp;
}

ErrorCode VideoCodecPipeline::StartRunners(const Log& log) {
    if (!decoder->StartThread()) {
        log.Error("Failed to start Decoder runner");
        return ErrorCode::StreamFailure;
    }
    if (!transformRunner.StartThread()) {
        log.Error("Failed to start Video Transform runner");
        return ErrorCode::StreamFailure;
    }
    return ErrorCode::Success;
}

void VideoCodecPipeline::StopRunners(const Log& log) {
    log.Info("Stopping %s Codec Pipeline", codec);
    log.Debug("Stopping %s Decoder Runner...", codec);
    // Both threads are asked to stop before either is waited for. They wind down side by side and
    // share one deadline, instead of using up a timeout each.
    decoder->RequestStop();
    log.Debug("Stopping %s Transform Runner...", codec);
    transformRunner.RequestStop();

    const auto deadline = RunnerBase::StopDeadline();
    if (!decoder->WaitForThread(deadline) || !transformRunner.WaitForThread(deadline))
        log.Error("Not all threads were finished within %d ms", RunnerBase::kStopTimeoutMs);
    // Neither runs any of the host's code, so both do end, and the rings cannot be cleared before.
    decoder->StopThread();
    transformRunner.StopThread();
}

// `timestamp` has to be the one the parser reported at the frame's first packet, or no time is
// measured. The start of a refused frame stays in the evaluator until its map is next emptied.
bool VideoCodecPipeline::CountPush(bool pushed, std::int64_t timestamp) {
    if (pushed)
        MetricsEvaluator::GetInstance().OnFrameAssembled(timestamp);
    else
        MetricsEvaluator::GetInstance().OnSampleDiscarded();
    return pushed;
}
