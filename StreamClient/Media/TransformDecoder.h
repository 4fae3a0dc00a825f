#pragma once

#include "StreamClient/Media/TransformSteps.h"

#include <functional>
#include <stop_token>

/// Drives a decoder transform for a runner, and logs in that runner's name and words.
class TransformDecoder {
public:
    struct Traits {
        std::string_view runnerName;
        GUID clsid;
        const char* shortName;    ///< The log calls a codec by two names, such as "H264"
        const char* fullName;     ///< and "H.264".
        const char* notifySuffix; ///< Ends the failure line of a start notification.
        bool flushesAfterFormatChange;
        bool catchesOutputExceptions;
    };

    explicit TransformDecoder(const Traits& traits) : traits(traits) {}

    /// Told of a new output type before the first sample of that type.
    std::function<void(IMFMediaType*)> onFormatChanged;

    // The set-up, in this order.
    bool Create(const Log& log = Log());
    bool SetInputType(const IMFMediaType& type, const Log& log = Log());
    bool SetOutputType(const IMFMediaType& type, const Log& log = Log());
    bool IsAcceptingData(const Log& log = Log());

    IMFTransform& Transform() { return *transform; }
    void Release() { transform = nullptr; }

    bool BeginStreaming(const Log& log = Log());
    bool ProcessInput(IMFSample& sample, const Log& log = Log());
    /// Hands every sample that the input yields to `onSample`, up to a stop request. False when the decoder cannot
    /// go on.
    bool DrainOutput(const std::function<void(IMFSample&)>& onSample, const std::stop_token& stop,
                     const Log& log = Log());
    bool EndStreaming(const Log& log = Log());

private:
    /// `S_OK` without a sample means that the output type has changed, or that the decoder is not through yet.
    HRESULT GetTransformOutput(ComPtr<IMFSample>& sample);
    HRESULT AdoptOfferedType(const Log& log);

    Traits traits;
    ComPtr<IMFTransform> transform;
};
