#pragma once

#include "Platform/Direct3D.h"
#include "StreamClient/Media/TransformDecoder.h"
#include "StreamClient/Video/VideoDecoderRunner.h"

/// The thread that decodes H.264 samples into NV12 pictures, through Direct3D 11 where the decoder can use it.
class H264DecoderRunner final : public VideoDecoderRunner {
public:
    H264DecoderRunner();
    ~H264DecoderRunner() override { StopThread(); }

    /// The size is that of the first SPS. Needs Media Foundation started.
    bool Setup(RingBufferIMFSample* encoded, RingBufferIMFSample* decoded, int width, int height);

private:
    void Run() override;

    bool ConfigureDecoder(int width, int height, const Log& log = Log());
    static ComPtr<IMFMediaType> CreateInputMediaType(int width, int height);
    static bool SetupHardwareDecoding(IMFTransform& transform, const IMFAttributes& attributes);
    static ComPtr<IMFDXGIDeviceManager> CreateD3DDeviceManager();

    RingBufferIMFSample* encodedRing = nullptr;
    TransformDecoder decoder;
};
