#pragma once

#include "Platform/Attributes.h"
#include "StreamCommon/RingBufferIMFSample.h"
#include "StreamCommon/RunnerBase.h"

/// What the video decoders share: the ring that takes their pictures, and the type that describes them.
class VideoDecoderRunner : public RunnerBase {
public:
    /// Called on the decoder thread with a new output type, before the first picture of that type is pushed.
    std::function<void(IMFMediaType*)> onOutputMediaTypeChanged;

    /// Between the set-up and the start of the thread.
    IMFMediaType* GetOutputMediaType() const { return outputMediaType.get(); }

protected:
    /// The types say so whatever the stream's rate is; nothing here keeps time by it.
    static constexpr std::uint32_t kNominalFrameRate = 30;

    VideoDecoderRunner(std::string_view name, const char* codec) : name(name), codec(codec) {}

    ComPtr<IMFMediaType> CreateOutputMediaType(const GUID& subtype, int width, int height) const;
    void AnnounceOutputMediaType() const;
    void PushPicture(IMFSample& picture);

    RingBufferIMFSample* decodedRing = nullptr;
    ComPtr<IMFMediaType> outputMediaType;

private:
    std::string_view name;
    const char* codec;
};
