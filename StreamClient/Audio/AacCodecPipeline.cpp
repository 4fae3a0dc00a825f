/*
 * Joins the two halves of AAC decoding. The caller's thread parses each RTP packet into a sample
 * of access units and pushes it into a ring; the decoder runner's thread takes the samples out and
 * fills the PCM ring that the owner passed in. Setup has to succeed before Start can, and Stop
 * ends the decoder before it empties the ring between the two.
 */
#include "StreamClient/Audio/AacCodecPipeline.h"

AacCodecPipeline::AacCodecPipeline(RingBuffer<DecodedAudioFrame>& outputRing)
    : CodecPipeline("AacCodecPipeline"), outputRing(outputRing) {
    ReportErrorsOf(decoderRunner);
}

ErrorCode AacCodecPipeline::Setup(const MediaDescriptionAudioAAC& description) {
    if (IsSecondSetup())
        return ErrorCode::SetupFailed;
    // The decoder judges the description first, so a refused one leaves the parser and isSetUp as
    // they were.
    if (!decoderRunner.Setup(&encodedRing, &outputRing, description)) {
        Log().Error("Failed to setup decoder runner");
        return ErrorCode::SetupFailed;
    }
    rtpParser = AacRtpParser(description);
    isSetUp = true;
    return ErrorCode::Success;
}

ErrorCode AacCodecPipeline::Start() {
    isStarted = true;
    if (!isSetUp) {
        Log().Error("Audio Control not initialized");
        return ErrorCode::SetupFailed;
    }
    if (!decoderRunner.StartThread()) {
        Log().Error("Failed to start AAC decoder");
        return ErrorCode::SetupFailed;
    }
    return ErrorCode::Success;
}

void AacCodecPipeline::Stop() {
    Log().Info("Stopping Aac Codec Pipeline...");
    Log().Debug("Stopping AAC Decoder Runner...");
    decoderRunner.RequestStop();
    if (!decoderRunner.WaitForThread(RunnerBase::StopDeadline()))
        Log().Error("AAC Decoder Runner didn't finished within %d ms", RunnerBase::kStopTimeoutMs);
    decoderRunner.StopThread(); // The ring cannot be cleared under it.
    Log().Debug("Clearing encoded ring buffer");
    encodedRing.Clear();
    isStarted = false;
}

void AacCodecPipeline::HandleRtpPacket(RtpPacketPtr packet) {
    ComPtr<IMFSample> sample;
    // A packet that only adds a piece to an unfinished unit gives no sample, which is no failure
    // to add one.
    if (rtpParser.TryParse(packet.get(), sample.Put()) && !encodedRing.Push(std::move(sample)))
        Log().Error("Failed to add Aac IMFSample to output buffer");
}
