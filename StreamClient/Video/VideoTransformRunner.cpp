/*
 * Takes decoded pictures from one ring, lets Media Foundation's video processor scale them and
 * turn them into RGB24, and pushes the results into a second ring. Setup has to succeed before the
 * thread runs, because Run uses both rings and the processor without checking them. Every use of
 * the processor happens under the mutex, so a new size or type from another thread takes effect
 * between two pictures. New input types wait in a queue, tagged with a ring position, until the
 * reading side gets there.
 */
#include "StreamClient/Video/VideoTransformRunner.h"

#include "StreamClient/Media/SetupChecks.h"
#include "StreamClient/Media/TransformSteps.h"
#include "StreamClient/Video/MetricsEvaluator.h"
#include "StreamCommon/MfDescription.h"

bool VideoTransformRunner::Setup(const IMFMediaType* inputType, RingBufferIMFSample* decoded,
                                 RingBuffer<DecodedVideoFrame>* ready, int width, int height) {
    std::unique_lock lock(mutex);
    // A second call returns false too, although the runner is ready; the rings and the processor
    // of the first call stay in use.
    if (IsInitialized()) {
        Log().Debug("Setup already done.");
        return false;
    }
    if (!IsGiven(decoded, "decodedRingBuffer") || !IsGiven(ready, "readySampleRingBuffer"))
        return false;
    decodedRingBuffer = decoded;
    readySampleRingBuffer = ready;
    if (!CreateProcessor(inputType))
        return false;
    Log().Debug("Video processor set successfully");
    SetInitialized();
    // SetVideoOutputResolution takes the mutex itself, and std::mutex is not recursive, so calling
    // it with the lock held would deadlock. It also needs the initialised state set just above, or
    // it would answer WrongState.
    lock.unlock();

    SetVideoOutputResolution(width, height);
    return true;
}

// The processor stays in a local until every step has succeeded, so a failure leaves the member
// untouched and Setup can be tried again.
bool VideoTransformRunner::CreateProcessor(const IMFMediaType* inputType, const Log& log) {
    auto processor = NewTransform(CLSID_VideoProcessorMFT, "Failed to create video processor MFT.",
                                  "Failed to get IMFTransform interface from video processor.", log);
    ComPtr<IMFVideoProcessorControl> control;
    // RGB24 has the bottom row first, so the mirror is what gives the host an upright picture.
    if (!processor ||
        Failed(processor->QueryInterface(IID_IMFVideoProcessorControl, control.Put()),
               "Failed to query video processor control", log) ||
        Failed(control->SetMirror(MIRROR_VERTICAL), "Failed to set mirror to vertical", log) ||
        Failed(processor->SetInputType(inputType), "Failed to set input type", log) ||
        !SendMessage(*processor, MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, " command", log))
        return false;
    videoProcessor = std::move(processor);
    return true;
}

// The lock waits for a picture that is being converted, so a new size holds from the next picture
// on.
ErrorCode VideoTransformRunner::SetVideoOutputResolution(int width, int height) {
    Log().Debug("Setting video output resolution to %i x %i", width, height);
    const std::scoped_lock lock(mutex);
    if (!IsInitialized()) {
        Log().Error("SetVideoOutputResolution failed. Setup isn't done yet.");
        return ErrorCode::WrongState;
    }
    return ApplyOutputSize(width, height) ? ErrorCode::Success : ErrorCode::MediaTypeFailed;
}

// The calls run strictly in this order, and the first failure ends the chain. The stream info is
// asked for last because the buffer size follows from the output type: 1280 x 720 in RGB24, at
// three bytes a pixel, takes 2,764,800 bytes. The stored size changes only after all calls have
// succeeded.
bool VideoTransformRunner::ApplyOutputSize(int width, int height, const Log& log) {
    ComPtr<IMFMediaType> type;
    MFT_OUTPUT_STREAM_INFO info;
    if (Failed(MFCreateMediaType(type.Put()), "Failed to create output media type", log) ||
        Failed(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video),
               "Failed to set MF_MT_MAJOR_TYPE on output media type", log) ||
        Failed(type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB24), "Failed to set MF_MT_SUBTYPE on output media type",
               log) ||
        Failed(MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, width, height), "Failed to set frame size.", log) ||
        Failed(videoProcessor->SetOutputType(type.get()), "Failed to set output type", log) || !ResetProcessor(log) ||
        Failed(videoProcessor->GetOutputStreamInfo(&info), "Failed to get output stream info", log))
        return false;
    outputSampleSize = info.cbSize;
    log.Debug("\n\nOUTPUT MEDIA TYPE %s\n\n", MfUtils::DescribeMediaType(type.get()).c_str());
    return true;
}

// The flush drops any input that the processor still holds, and the second message makes it ready
// to stream again.
bool VideoTransformRunner::ResetProcessor(const Log& log) {
    return SendMessage(*videoProcessor, MFT_MESSAGE_COMMAND_FLUSH, " command on MFT.", log) &&
           SendMessage(*videoProcessor, MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, " command", log);
}

bool VideoTransformRunner::SetInputMediaType(const IMFMediaType* type) {
    const std::scoped_lock lock(mutex);
    // A copy, as a decoder may go on to change its type in place.
    ComPtr<IMFMediaType> copy;
    if (!videoProcessor || Failed(MFCreateMediaType(copy.Put()), "Failed to set input type") ||
        Failed(type->CopyAllItems(copy.get()), "Failed to set input type"))
        return false;

    // The write count is the position that the next pushed picture will get. With 12 pictures
    // written and 9 read, the change is stored at 12: the three queued pictures are still
    // converted with the old type, and the new one comes due when the read count reaches 12.
    const std::uint64_t position = decodedRingBuffer->WriteCount();
    if (!typeChanges.empty() && typeChanges.back().position == position)
        typeChanges.pop_back(); // No picture of that type has made it into the ring.
    typeChanges.push_back({position, std::move(copy)});
    // The change is due at once if the reader has caught up. Otherwise the result tells about the
    // type applied last, so true does not yet mean that the processor has accepted this one.
    return ApplyDueTypeChanges();
}

// Applies all changes that the reader has reached, oldest first, so the last of them decides the
// result. A refused type leaves the queue as well, but the flag remembers the refusal: Convert
// then discards pictures until a later type is accepted.
bool VideoTransformRunner::ApplyDueTypeChanges(const Log& log) {
    for (; !typeChanges.empty() && typeChanges.front().position <= decodedRingBuffer->ReadCount();
         typeChanges.pop_front()) {
        const IMFMediaType* type = typeChanges.front().type.get();
        inputTypeRefused = Failed(videoProcessor->SetInputType(type), "Failed to set input type", log) ||
                           !SendMessage(*videoProcessor, MFT_MESSAGE_COMMAND_FLUSH, " command on MFT.", log);
        if (!inputTypeRefused)
            log.Debug("Updated input media type: \n%s", MfUtils::DescribeMediaType(type).c_str());
    }
    return !inputTypeRefused;
}

void VideoTransformRunner::Run() {
    Log().Info("Thread started: Video transform");
    if (!Send(MFT_MESSAGE_COMMAND_FLUSH, " command.") || !Send(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, " command") ||
        !Send(MFT_MESSAGE_NOTIFY_START_OF_STREAM, " command"))
        return;

    while (!StopRequested()) {
        // The wait is limited so that the loop gets back to its stop check even when no pictures
        // come. The picture stays in the ring while Convert works on it, and Convert gives it
        // back.
        IMFSample* picture = decodedRingBuffer->AcquireReadBuffer(kInputTimeout, StopToken());
        if (!picture) {
            Log().Debug("Null video sample.");
            continue;
        }
        std::unique_ptr<DecodedVideoFrame> frame;
        if (!Convert(*picture, frame))
            return;
        if (!frame)
            MetricsEvaluator::GetInstance().OnDecodedFrameDiscarded();
        else if (!readySampleRingBuffer->Push(std::move(frame)))
            Log().Warning("Failed to add video sample to ready ring buffer, discarding");
    }

    if (Send(MFT_MESSAGE_NOTIFY_END_OF_STREAM, " command") && Send(MFT_MESSAGE_NOTIFY_END_STREAMING, " command"))
        Log().Info("Thread ended: Video transform");
}

// Locks for a single message. Code that already holds the mutex, such as Convert or
// ResetProcessor, must call SendMessage directly instead, or it would deadlock.
bool VideoTransformRunner::Send(MFT_MESSAGE_TYPE message, const char* suffix, const Log& log) {
    const std::scoped_lock lock(mutex);
    return SendMessage(*videoProcessor, message, suffix, log);
}

bool VideoTransformRunner::Convert(IMFSample& picture, std::unique_ptr<DecodedVideoFrame>& frame, const Log& log) {
    const std::scoped_lock lock(mutex);
    // The exchange sets the flag and yields its old value, so the error is logged for the first
    // such picture and not for each one.
    if (outputSampleSize == 0 && !std::exchange(missingSizeReported, true))
        log.Error("No video output resolution is set. Pictures are discarded until SetVideoOutputResolution succeeds.");
    // Type changes are applied first, even without an output size, so the queue keeps step with
    // the ring and the right input type is in force once a size arrives. This must also come
    // before the release, while the read count still stands at this picture.
    if (!ApplyDueTypeChanges(log) || outputSampleSize == 0) {
        decodedRingBuffer->ReleaseReadBuffer();
        return true;
    }

    if (Failed(videoProcessor->ProcessInput(&picture), "Failed to process input", log))
        return false;
    // The processor has accepted the picture and nothing below reads it, so it can go back before
    // the output is fetched.
    decodedRingBuffer->ReleaseReadBuffer();

    MFT_OUTPUT_DATA_BUFFER output{CreateOutputSample(log)};
    if (!output.pSample)
        return false;
    std::uint32_t status = 0;
    // Any result but S_OK costs just this picture: the reset clears the processor, the frame stays
    // null, and Run counts it as discarded. The thread ends only if the reset fails too.
    if (const HRESULT result = videoProcessor->ProcessOutput(&output, &status); result != S_OK) {
        log.Error("Skipping frame since process output failed. (hr = 0x %X)", result);
        return ResetProcessor(log);
    }

    frame = std::make_unique<DecodedVideoFrame>();
    if (!IMFSampleToDecodedVideoFrame(*output.pSample, *frame)) {
        log.Error("Error transforming IMFSample to DecodedVideoFrame.");
        return false;
    }
    return true;
}

// Makes a new sample for each picture, with one buffer as large as the processor last asked for.
// Convert gets here only with a size other than 0.
ComPtr<IMFSample> VideoTransformRunner::CreateOutputSample(const Log& log) const {
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    if (Failed(MFCreateSample(sample.Put()), "Failed to create sample", log) ||
        Failed(MFCreateMemoryBuffer(outputSampleSize, buffer.Put()), "Failed to create memory buffer", log) ||
        Failed(sample->AddBuffer(buffer.get()), "Add buffer to sample", log))
        return nullptr;
    return sample;
}

bool VideoTransformRunner::IMFSampleToDecodedVideoFrame(const IMFSample& sample, DecodedVideoFrame& frame) {
    frame.timestamp = TimeOf(sample);
    return LockSample(sample, frame.data);
}
