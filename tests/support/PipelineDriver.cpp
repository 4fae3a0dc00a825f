/*
 * Runs one codec pipeline on packets that a test supplies. Feed parses each datagram into a pooled
 * packet and hands it to the assembler, whose callback passes it to the pipeline and then waits
 * until the backlog is small enough. The waiting calls also empty the output rings into `pictures`
 * and `sounds`, so results appear there only while the driver is feeding, settling or awaiting.
 */
#include "tests/support/PipelineDriver.h"

#include "StreamClient/Audio/AacCodecPipeline.h"
#include "StreamClient/Sdp/SDP.h"
#include "StreamClient/Video/H264CodecPipeline.h"
#include "StreamClient/Video/Vp8CodecPipeline.h"

#include <algorithm>

namespace {

template <class Pipeline, class Ring, class... Arguments>
std::unique_ptr<CodecPipeline> Started(Ring& ring, const Arguments&... arguments) {
    auto pipeline = std::make_unique<Pipeline>(ring);
    // Setup has to succeed before Start is tried. On failure the exception also destroys the
    // pipeline.
    if (pipeline->Setup(arguments...) != ErrorCode::Success || pipeline->Start() != ErrorCode::Success)
        throw std::runtime_error("The pipeline does not start");
    return pipeline;
}

} // namespace

PipelineDriver::PipelineDriver(const std::string& description, int width, int height, const std::string& dumpFile) {
    const SDP sdp = SDP::Parse(description);
    // Audio is decoded only if the description has no video; with both, just the video pipeline
    // runs.
    if (sdp.videoCodec == VideoCodec::None) {
        pipeline = Started<AacCodecPipeline>(audioRing, sdp.aac);
    } else {
        pipeline = sdp.videoCodec == VideoCodec::H264
                       ? Started<H264CodecPipeline>(videoRing, sdp.h264, !dumpFile.empty(), dumpFile)
                       : Started<Vp8CodecPipeline>(videoRing, sdp.vp8, !dumpFile.empty(), dumpFile);
        // Video() casts by reference and throws std::bad_cast for an audio pipeline, so these
        // calls stay in the video branch.
        Video().SetPacketLossStrategy(PacketLossStrategy::WaitForKeyFrame);
        if (width > 0)
            Video().SetVideoOutputResolution(width, height);
    }
    assembler.onPacketPassed = [this](RtpPacketPtr packet) {
        pipeline->HandleRtpPacket(std::move(packet));
        // Holds back the feeding after each packet until at most `maxBacklog` remains.
        WaitForBacklog(maxBacklog);
    };
}

void PipelineDriver::Feed(const TestPackets& packets) {
    for (const TestPacket& packet : packets)
        Feed(packet.Datagram());
}

void PipelineDriver::Feed(ByteSpan datagram) {
    RtpPacketPtr packet = RtpPacketPool::Get();
    // A datagram that does not parse is dropped without a word.
    if (RtpPacket::Parse(datagram, *packet))
        assembler.Process(std::move(packet));
}

void PipelineDriver::Settle() {
    WaitForBacklog(0);
}

void PipelineDriver::WaitForBacklog(std::size_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Collects before the first check and again after each sleep, so the output rings are drained
    // while the pipeline works. A backlog that stays too high for 30 seconds ends in an exception.
    for (Collect(); pipeline->Backlog() > frames; Collect()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("A runner of the pipeline has ended or hangs");
        std::this_thread::sleep_for(20us);
    }
}

void PipelineDriver::Collect() {
    while (const auto frame = videoRing.ReleaseReadBuffer()) {
        // Frames are taken out of the ring even when they are not kept, which lets long runs go on
        // without storing each picture.
        if (keepsFrames)
            pictures.push_back({frame->timestamp, {frame->data.Bytes().begin(), frame->data.Bytes().end()}});
    }
    while (const auto frame = audioRing.ReleaseReadBuffer()) {
        if (keepsFrames)
            sounds.push_back(*frame);
    }
}

bool PipelineDriver::AwaitPictures(std::size_t count) {
    // The comma runs Collect before each look at the size, since nothing else would fill the
    // vector during the wait.
    return WaitFor([&] { return Collect(), pictures.size() >= count; });
}

bool PipelineDriver::AwaitPictureAt(std::uint32_t timestamp) {
    return WaitFor([&] {
        Collect();
        return std::ranges::count(pictures, timestamp, &Picture::timestamp) != 0;
    });
}

bool PipelineDriver::AwaitSounds(std::size_t count) {
    return WaitFor([&] { return Collect(), sounds.size() >= count; });
}
