#pragma once

#include "Platform/Transform.h"
#include "StreamClient/Video/DecodedVideoFrame.h"
#include "StreamCommon/RingBufferIMFSample.h"
#include "StreamCommon/RunnerBase.h"

#include <deque>

/// The thread that converts decoded pictures to RGB24 at the host's size, the top row first.
class VideoTransformRunner final : public RunnerBase {
public:
    ~VideoTransformRunner() override { StopThread(); }

    /// Succeeds even if the size is refused; pictures are then discarded until one is accepted.
    bool Setup(const IMFMediaType* inputType, RingBufferIMFSample* decoded, RingBuffer<DecodedVideoFrame>* ready,
               int width, int height);

    /// From any thread. A refused size leaves the previous one in force.
    ErrorCode SetVideoOutputResolution(int width, int height);

    /// From the decoder thread: the type of the pictures that it pushes from now on. Those that are still queued
    /// keep theirs.
    bool SetInputMediaType(const IMFMediaType* type);

private:
    struct TypeChange {
        std::uint64_t position; ///< In the decoded ring, of the first picture of this type.
        ComPtr<IMFMediaType> type;
    };

    void Run() override;

    // With `mutex` held.
    bool CreateProcessor(const IMFMediaType* inputType, const Log& log = Log());
    bool ApplyOutputSize(int width, int height, const Log& log = Log());
    bool ApplyDueTypeChanges(const Log& log = Log());
    bool ResetProcessor(const Log& log);

    /// False when the thread cannot go on. `frame` stays null for a picture that is discarded.
    bool Convert(IMFSample& picture, std::unique_ptr<DecodedVideoFrame>& frame, const Log& log = Log());
    ComPtr<IMFSample> CreateOutputSample(const Log& log) const;
    static bool IMFSampleToDecodedVideoFrame(const IMFSample& sample, DecodedVideoFrame& frame);
    bool Send(MFT_MESSAGE_TYPE message, const char* suffix, const Log& log = Log());

    RingBufferIMFSample* decodedRingBuffer = nullptr;
    RingBuffer<DecodedVideoFrame>* readySampleRingBuffer = nullptr;

    std::mutex mutex; ///< Guards all below. Never held while waiting for a picture.
    ComPtr<IMFTransform> videoProcessor;
    std::uint32_t outputSampleSize = 0; ///< 0 until an output size is in force.
    std::deque<TypeChange> typeChanges;
    bool inputTypeRefused = false;
    bool missingSizeReported = false;
};
