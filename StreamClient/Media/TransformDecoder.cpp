/*
 * Drives a Media Foundation decoder: a sample goes in through `ProcessInput`, and `DrainOutput`
 * then pulls out what it yields until the transform asks for more. A change of output format turns
 * up inside that loop and is settled there, after which the loop goes on. The methods use
 * `transform` unchecked, so `Create` must have succeeded before the others are called.
 */
#include "StreamClient/Media/TransformDecoder.h"

#include "StreamCommon/MfDescription.h"
#include "StreamCommon/MfUtils.h"

bool TransformDecoder::Create(const Log& log) {
    transform = NewTransform(
        traits.clsid, StringFormat("Failed to create %s decoder MFT.", traits.shortName),
        StringFormat("Failed to get IMFTransform interface from %s decoder MFT object.", traits.shortName), log);
    return static_cast<bool>(transform);
}

bool TransformDecoder::SetInputType(const IMFMediaType& type, const Log& log) {
    return !log.Failed(transform->SetInputType(&type), "Failed to set input media type on %s decoder MFT.\n",
                       traits.fullName);
}

bool TransformDecoder::SetOutputType(const IMFMediaType& type, const Log& log) {
    return !log.Failed(transform->SetOutputType(&type), "Failed to set output media type on %s decoder MFT.\n",
                       traits.fullName);
}

bool TransformDecoder::IsAcceptingData(const Log& log) {
    std::uint32_t status = 0;
    if (log.Failed(transform->GetInputStatus(&status), "Failed to get input status from %s decoder MFT.",
                   traits.fullName))
        return false;
    if (status != MFT_INPUT_STATUS_ACCEPT_DATA)
        log.Debug("%s decoder MFT is not accepting data.\n", traits.fullName);
    return status == MFT_INPUT_STATUS_ACCEPT_DATA;
}

// The flush comes first, so that streaming starts without data left from earlier input. A message
// that fails keeps the later ones from being sent.
bool TransformDecoder::BeginStreaming(const Log& log) {
    return SendMessage(*transform, MFT_MESSAGE_COMMAND_FLUSH, " command", log) &&
           SendMessage(*transform, MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, traits.notifySuffix, log) &&
           SendMessage(*transform, MFT_MESSAGE_NOTIFY_START_OF_STREAM, traits.notifySuffix, log);
}

bool TransformDecoder::EndStreaming(const Log& log) {
    const std::string suffix = StringFormat(" command on %s MFT", traits.fullName);
    return SendMessage(*transform, MFT_MESSAGE_NOTIFY_END_OF_STREAM, suffix, log) &&
           SendMessage(*transform, MFT_MESSAGE_NOTIFY_END_STREAMING, suffix, log);
}

bool TransformDecoder::ProcessInput(IMFSample& sample, const Log& log) {
    return !log.Failed(transform->ProcessInput(&sample), "The %s decoder ProcessInput call failed.", traits.shortName);
}

// One input may yield no sample, one or several. With two ready, the results are `S_OK`, `S_OK`
// and `MF_E_TRANSFORM_NEED_MORE_INPUT`: `onSample` runs twice and the method returns true, as that
// last code is the normal end of a drain.
bool TransformDecoder::DrainOutput(const std::function<void(IMFSample&)>& onSample, const std::stop_token& stop,
                                   const Log& log) {
    HRESULT result = S_OK;
    while (result == S_OK) {
        // A stop also returns true, so a caller that must tell it from a finished drain has to
        // look at the token itself.
        if (stop.stop_requested())
            return true;
        ComPtr<IMFSample> sample;
        result = GetTransformOutput(sample);
        if (sample)
            onSample(*sample);
    }
    if (result != MF_E_TRANSFORM_NEED_MORE_INPUT)
        log.Debug("Error getting %s decoder transform output, error code %.2X.\n", traits.shortName, result);
    return result == MF_E_TRANSFORM_NEED_MORE_INPUT;
}

HRESULT TransformDecoder::GetTransformOutput(ComPtr<IMFSample>& sample) {
    const Log log(traits.runnerName);
    MFT_OUTPUT_STREAM_INFO info;
    MFT_OUTPUT_DATA_BUFFER output;
    HRESULT result = transform->GetOutputStreamInfo(&info);
    if (Failed(result, "Failed to get output stream info from MFT.", log))
        return result;
    // A transform without this flag writes into a sample that the caller supplies. The size is
    // asked for on each call, so it follows a change of output type.
    if (!(info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES)) {
        result = MfUtils::CreateSingleBufferIMFSample(info.cbSize, output.pSample.Put());
        if (Failed(result, "Failed to create new single buffer IMF sample.", log))
            return result;
    }

    std::uint32_t status = 0;
    try {
        result = transform->ProcessOutput(&output, &status);
    } catch (...) {
        // The traits decide whether an exception becomes a result code or travels on through
        // `DrainOutput` to its caller.
        if (!traits.catchesOutputExceptions)
            throw;
        log.Error("Failed to process output. Exception happened.");
        return MfUtils::kExceptionResult;
    }

    if (result == S_OK) {
        // Handed over on success only. A sample made above also exists when the decoder merely
        // wants more input, and `DrainOutput` would pass it on as a frame, since it looks at the
        // sample and not at the result.
        sample = std::move(output.pSample);
    } else if (result == MF_E_TRANSFORM_STREAM_CHANGE) {
        if (output.dwStatus == MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE)
            return AdoptOfferedType(log);
        log.Debug("MFT stream changed but didn't have the data format change flag set. Don't know what to do.\n");
        // Ends the drain, which then returns false.
        return E_NOTIMPL;
    } else if (result != MF_E_TRANSFORM_NEED_MORE_INPUT) {
        log.Debug("MFT ProcessOutput error result %.2X, MFT status %.2X.\n", result, status);
    }
    return result;
}

// Takes the first type that the transform offers, without comparing it with the one set before.
// The `S_OK` at the end makes `DrainOutput` ask again, now for output in the new type.
HRESULT TransformDecoder::AdoptOfferedType(const Log& log) {
    log.Debug("MFT stream changed.\n");
    ComPtr<IMFMediaType> type;
    HRESULT result = transform->GetOutputAvailableType(0, type.Put());
    if (Failed(result, "Failed to get the MFT output media type after a stream change.", log))
        return result;
    log.Debug("%s", MfUtils::DescribeMediaType(type.get()).c_str());
    result = transform->SetOutputType(type.get());
    if (Failed(result, "Failed to set new output media type on MFT.", log))
        return result;
    if (traits.flushesAfterFormatChange) {
        result = transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, nullptr);
        if (Failed(result, "Failed to process FLUSH command on MFT.", log))
            return result;
    }
    // Called only once the transform has accepted the type. The pointer is borrowed: a receiver
    // that keeps it beyond the call needs a reference of its own.
    if (onFormatChanged)
        onFormatChanged(type.get());
    return S_OK;
}
