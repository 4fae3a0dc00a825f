#include "StreamClient/Video/H264DecoderRunner.h"

#include "StreamClient/Media/SetupChecks.h"
#include "StreamCommon/MfDescription.h"

namespace {

constexpr TransformDecoder::Traits kTraits{
    .runnerName = "H264DecoderRunner",
    .clsid = CLSID_CMSH264DecoderMFT,
    .shortName = "H264",
    .fullName = "H.264",
    .notifySuffix = " command",
    .flushesAfterFormatChange = false, // That would discard the key frame which brought the change.
    .catchesOutputExceptions = false,
};

constexpr std::uint32_t kNominalBitrate = 30'000'000;

} // namespace

H264DecoderRunner::H264DecoderRunner() : VideoDecoderRunner(kTraits.runnerName, kTraits.fullName), decoder(kTraits) {
    decoder.onFormatChanged = [this](IMFMediaType* type) {
        outputMediaType = type;
        AnnounceOutputMediaType();
    };
}

bool H264DecoderRunner::Setup(RingBufferIMFSample* encoded, RingBufferIMFSample* decoded, int width, int height) {
    if (IsInitialized()) {
        Log().Debug("Setup is already done");
        return false;
    }
    if (!IsGiven(encoded, "pH264EncodedRingBuffer") || !IsGiven(decoded, "pDecodedSampleRingBuffer"))
        return false;
    encodedRing = encoded;
    decodedRing = decoded;

    if (!decoder.Create() || !ConfigureDecoder(width, height)) {
        decoder.Release();
        return false;
    }
    SetInitialized();
    return true;
}

bool H264DecoderRunner::ConfigureDecoder(int width, int height, const Log& log) {
    const ComPtr<IMFMediaType> inputType = CreateInputMediaType(width, height);
    const ComPtr<IMFMediaType> outputType = CreateOutputMediaType(MFVideoFormat_NV12, width, height);
    if (!inputType || !outputType) {
        log.Debug("Failed to create %s media type", inputType ? "output" : "input");
        return false;
    }
    log.Debug("\n\nINPUT MEDIA TYPE %s\n\n", MfUtils::DescribeMediaType(inputType.get()).c_str());
    if (!decoder.SetInputType(*inputType, log))
        return false;
    log.Debug("\n\nOUTPUT MEDIA TYPE %s\n\n", MfUtils::DescribeMediaType(outputType.get()).c_str());
    if (!decoder.SetOutputType(*outputType, log))
        return false;

    ComPtr<IMFAttributes> attributes;
    if (Failed(decoder.Transform().GetAttributes(attributes.Put()), "Failed to set MF_LOW_LATENCY", log) ||
        Failed(attributes->SetUINT32(MF_LOW_LATENCY, 1), "Failed to set MF_LOW_LATENCY", log))
        return false;
    if (!SetupHardwareDecoding(decoder.Transform(), *attributes))
        log.Debug("Failed to setup hardware decoding, should use software");
    if (!decoder.IsAcceptingData(log))
        return false;
    outputMediaType = outputType;
    return true;
}

ComPtr<IMFMediaType> H264DecoderRunner::CreateInputMediaType(int width, int height) {
    ComPtr<IMFMediaType> type;
    if (Failed(MFCreateMediaType(type.Put()), "Failed to create input media type") ||
        Failed(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), "Failed to set MF_MT_MAJOR_TYPE") ||
        Failed(type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264), "Failed to set MF_MT_SUBTYPE") ||
        Failed(type->SetUINT32(MF_MT_AVG_BITRATE, kNominalBitrate), "Failed to set MF_MT_AVG_BITRATE") ||
        Failed(MFSetAttributeRatio(type.get(), MF_MT_FRAME_RATE, kNominalFrameRate, 1), "Failed to set frame rate") ||
        Failed(MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, width, height), "Failed to set frame size.") ||
        Failed(type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive),
               "Failed to set MF_MT_INTERLACE_MODE on H.264 decoder MFT") ||
        Failed(type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1),
               "Failed to set MF_MT_ALL_SAMPLES_INDEPENDENT on H.264 decoder MFT") ||
        Failed(type->SetUINT32(MF_MT_MPEG2_PROFILE, eAVEncH264VProfile_Base),
               "Failed to set eAVEncH264VProfile_Base on H.264 decoder MFT"))
        return nullptr;
    return type;
}

bool H264DecoderRunner::SetupHardwareDecoding(IMFTransform& transform, const IMFAttributes& attributes) {
    std::uint32_t aware = 0;
    if (Failed(attributes.GetUINT32(MF_SA_D3D11_AWARE, &aware), "Failed to get MF_SA_D3D11_AWARE"))
        return false;
    if (!aware) {
        Log().Debug("Decoder is not D3D aware");
        return false;
    }

    const ComPtr<IMFDXGIDeviceManager> manager = CreateD3DDeviceManager();
    IMFDXGIDeviceManager::DeviceHandle handle{};
    if (!manager ||
        Failed(transform.ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, manager.get()), "Failed to set D3D manager") ||
        Failed(manager->OpenDeviceHandle(&handle), "Failed to open device handle"))
        return false;

    ComPtr<ID3D11Device> device;
    const HRESULT result = manager->GetVideoService(handle, IID_ID3D11Device, device.Put());
    manager->CloseDeviceHandle(handle);
    if (Failed(result, "Failed to get video service."))
        return false;

    // The decoder and the video processor reach the device from their own threads.
    ComPtr<ID3D11Multithread> multithread;
    if (device->QueryInterface(IID_ID3D11Multithread, multithread.Put()) == S_OK)
        multithread->SetMultithreadProtected(true);
    return true;
}

ComPtr<IMFDXGIDeviceManager> H264DecoderRunner::CreateD3DDeviceManager() {
    constexpr std::array kLevels{D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                 D3D_FEATURE_LEVEL_9_1};
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    D3D_FEATURE_LEVEL level = kLevels.back();
    HRESULT result = E_FAIL;
    for (const D3D_DRIVER_TYPE driver : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_SOFTWARE}) {
        result = D3D11CreateDevice(driver, D3D11_CREATE_DEVICE_VIDEO_SUPPORT, kLevels, D3D11_SDK_VERSION, device.Put(),
                                   &level, context.Put());
        if (result == S_OK)
            break;
    }

    ComPtr<IMFDXGIDeviceManager> manager;
    std::uint32_t resetToken = 0;
    if (Failed(result, "Failed to create D3D device") ||
        Failed(MFCreateDXGIDeviceManager(&resetToken, manager.Put()), "Failed to create DXGIDeviceManager") ||
        Failed(manager->ResetDevice(device.get(), resetToken), "Failed to assign D3D device to device manager"))
        return nullptr;
    return manager;
}

void H264DecoderRunner::Run() {
    Log().Info("Thread started: H.264 decoder");
    if (!decoder.BeginStreaming())
        return;
    while (!StopRequested()) {
        IMFSample* sample = encodedRing->AcquireReadBuffer(kInputTimeout, StopToken());
        if (!sample)
            continue;
        if (!decoder.ProcessInput(*sample) ||
            !decoder.DrainOutput([this](IMFSample& picture) { PushPicture(picture); }, StopToken()))
            return;
        encodedRing->ReleaseReadBuffer();
    }
    if (decoder.EndStreaming())
        Log().Info("Thread ended: H.264 decoder");
}
