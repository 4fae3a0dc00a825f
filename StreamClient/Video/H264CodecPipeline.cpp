#include "StreamClient/Video/H264CodecPipeline.h"

#include "StreamClient/Sdp/SpsParser.h"

H264CodecPipeline::H264CodecPipeline(RingBuffer<DecodedVideoFrame>& outputRing)
    : VideoCodecPipeline("H264CodecPipeline", "H264", outputRing) {
    Wire(rtpParser, decoderRunner);
}

ErrorCode H264CodecPipeline::Setup(const MediaDescriptionVideoH264& description, bool enableSaveReceivedVideoToFile,
                                   const std::string& path) {
    const std::scoped_lock lock(mutex);
    if (!BeginSetup(enableSaveReceivedVideoToFile, path))
        return ErrorCode::SetupFailed;

    if (description.spropParameterSets.sps.empty()) {
        Log().Debug("Did not receive SPS...");
        SetupWhenSpsReceived();
    } else {
        Log().Debug("Received SPS...");
        const ErrorCode result = SetupDecoderAndTransform(description.width, description.height);
        if (result != ErrorCode::Success)
            return result;
        rtpParser.AddParameterSets(description.spropParameterSets);
    }
    isSetUp = true;
    return ErrorCode::Success;
}

void H264CodecPipeline::SetupWhenSpsReceived() {
    waitingForSps = true;
    rtpParser.spsCallback = [this](ByteSpan sps) { return OnSps(sps); };
}

bool H264CodecPipeline::OnSps(ByteSpan sps) {
    const auto sequence = SpsParser::Parse(sps);
    const std::scoped_lock lock(mutex);
    if (!sequence || stopped)
        return false;
    // A failure shows in the log only: another SPS would fare no better.
    if (SetupDecoderAndTransform(sequence->width, sequence->height) == ErrorCode::Success)
        StartDecoderAndTransform();
    return true;
}

ErrorCode H264CodecPipeline::SetupDecoderAndTransform(int width, int height) {
    if (!decoderRunner.Setup(&encodedRing, &decodedRing, width, height)) {
        Log().Error("Failed to setup H.264 decoder");
        return ErrorCode::SetupFailed;
    }
    return SetupTransform();
}

ErrorCode H264CodecPipeline::StartDecoderAndTransform() {
    return StartRunners();
}

ErrorCode H264CodecPipeline::Start() {
    const std::scoped_lock lock(mutex);
    if (!BeginStart())
        return ErrorCode::WrongState;
    if (waitingForSps)
        return ErrorCode::Success;
    const ErrorCode result = StartDecoderAndTransform();
    if (result != ErrorCode::Success)
        Log().Error("Failed to StartDecoderAndTransform");
    return result;
}

void H264CodecPipeline::Stop() {
    const std::scoped_lock lock(mutex);
    stopped = true;
    StopAndClear(encodedRing);
}

void H264CodecPipeline::HandleRtpPacket(RtpPacketPtr packet) {
    rtpParser.FinishFrameBefore(*packet);
    PushReadySample();
    // Two slots are left: one for the rest of this picture and one for the start of the next.
    const bool decoderIsBehind = packet->marker && encodedRing.Size() + 2 >= kRingCapacity;
    rtpParser.Add(*packet, decoderIsBehind);
    PushReadySample();
}

void H264CodecPipeline::PushReadySample() {
    const ComPtr<IMFSample> sample = rtpParser.TakeReadySample();
    if (sample && !CountPush(encodedRing.Push(sample), TimeOf(*sample)))
        rtpParser.OnFrameRefused();
}
