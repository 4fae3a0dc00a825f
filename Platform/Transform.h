#pragma once

#include "Platform/Attributes.h"
#include "Platform/MediaGuids.h"
#include "Platform/Sample.h"

enum MFT_MESSAGE_TYPE : std::uint32_t {
    MFT_MESSAGE_COMMAND_FLUSH = 0,
    MFT_MESSAGE_SET_D3D_MANAGER = 2,
    MFT_MESSAGE_NOTIFY_BEGIN_STREAMING = 0x10000000,
    MFT_MESSAGE_NOTIFY_END_STREAMING = 0x10000001,
    MFT_MESSAGE_NOTIFY_END_OF_STREAM = 0x10000002,
    MFT_MESSAGE_NOTIFY_START_OF_STREAM = 0x10000003,
};

inline constexpr std::uint32_t MFT_INPUT_STATUS_ACCEPT_DATA = 0x1;
inline constexpr std::uint32_t MFT_OUTPUT_STREAM_PROVIDES_SAMPLES = 0x100;
inline constexpr std::uint32_t MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE = 0x100;
inline constexpr std::uint32_t MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE = 0x300;

struct MFT_OUTPUT_STREAM_INFO {
    std::uint32_t dwFlags = 0;
    std::uint32_t cbSize = 0; ///< The bytes that one output sample needs.
};

struct MFT_OUTPUT_DATA_BUFFER {
    ComPtr<IMFSample> pSample; ///< The caller's, unless the transform provides samples.
    std::uint32_t dwStatus = 0;
};

/// Turns samples of one type into samples of another. Ours have one input and one output stream, so no call names a
/// stream. One thread at a time may use a transform.
class IMFTransform : public virtual IUnknown {
public:
    static constexpr GUID kIid = IID_IMFTransform;

    virtual HRESULT GetAttributes(IMFAttributes** attributes) = 0;
    /// The transform copies what it needs from a type. A refused type leaves the previous one in force.
    virtual HRESULT SetInputType(const IMFMediaType* type) = 0;
    virtual HRESULT SetOutputType(const IMFMediaType* type) = 0;
    virtual HRESULT GetOutputAvailableType(std::uint32_t index, IMFMediaType** type) = 0;
    virtual HRESULT GetInputStatus(std::uint32_t* flags) = 0;
    virtual HRESULT GetOutputStreamInfo(MFT_OUTPUT_STREAM_INFO* info) = 0;
    virtual HRESULT ProcessMessage(MFT_MESSAGE_TYPE message, IUnknown* parameter) = 0;
    /// Refused with `MF_E_NOTACCEPTING` while output waits to be fetched.
    virtual HRESULT ProcessInput(IMFSample* sample) = 0;
    /// Gives one output, `MF_E_TRANSFORM_NEED_MORE_INPUT`, or `MF_E_TRANSFORM_STREAM_CHANGE` until the caller has
    /// set the output type on offer. `S_OK` with `MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE` asks to be called again.
    virtual HRESULT ProcessOutput(MFT_OUTPUT_DATA_BUFFER* output, std::uint32_t* status) = 0;
};

enum MF_VIDEO_PROCESSOR_MIRROR : std::uint8_t { MIRROR_NONE = 0, MIRROR_VERTICAL = 2 };

class IMFVideoProcessorControl : public virtual IUnknown {
public:
    static constexpr GUID kIid = IID_IMFVideoProcessorControl;

    virtual HRESULT SetMirror(MF_VIDEO_PROCESSOR_MIRROR mirror) = 0;
};
