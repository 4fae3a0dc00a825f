#pragma once

#include "StreamClient/Media/CodecPipeline.h"
#include "StreamClient/Video/VideoDecoderRunner.h"
#include "StreamClient/Video/VideoRtpParser.h"
#include "StreamClient/Video/VideoTransformRunner.h"

/// A pipeline that ends in RGB24 pictures. A codec adds its depacketiser, its encoded ring and its decoder; from the
/// decoded ring on, all is the same.
class VideoCodecPipeline : public CodecPipeline {
public:
    // From any thread, at any time. A size that comes before the transform is set up is applied then.
    ErrorCode SetVideoOutputResolution(int width, int height);
    void SetPacketLossStrategy(PacketLossStrategy strategy);

protected:
    VideoCodecPipeline(std::string_view name, const char* codec, RingBuffer<DecodedVideoFrame>& outputRing);

    /// To be called by the codec's constructor.
    void Wire(VideoRtpParser& codecParser, VideoDecoderRunner& codecDecoder);

    // With `mutex` held.
    bool BeginSetup(bool enableSaveReceivedVideoToFile, const std::string& path, const Log& log = Log());
    ErrorCode SetupTransform(const Log& log = Log());
    bool BeginStart(const Log& log = Log());
    ErrorCode StartRunners(const Log& log = Log());

    template <class Ring>
    void StopAndClear(Ring& encodedRing, const Log& log = Log()) {
        StopRunners(log);
        log.Debug("Clearing encoded ring buffer");
        encodedRing.Clear();
        log.Debug("Clearing decoded ring buffer");
        decodedRing.Clear();
        isStarted = false;
    }

    /// Counts a frame that the encoded ring has taken or refused, and gives `pushed` back.
    static bool CountPush(bool pushed, std::int64_t timestamp);

    /// Orders the host's calls against a set-up that the socket thread makes.
    std::mutex mutex;
    RingBufferIMFSample decodedRing{kRingCapacity};

private:
    void StopRunners(const Log& log);

    const char* codec;
    RingBuffer<DecodedVideoFrame>& outputRing;
    VideoRtpParser* parser = nullptr;
    VideoDecoderRunner* decoder = nullptr;
    VideoTransformRunner transformRunner;
    int requestedWidth = -1;
    int requestedHeight = -1;
};
