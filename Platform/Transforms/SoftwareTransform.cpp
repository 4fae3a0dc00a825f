/*
 * Guards the order of calls and leaves the real work to the virtual hooks of the derived class. An
 * accepted input type opens the way to the output offer, and data flows only once both types are
 * set. From then on `HasOutput` decides whose turn it is: while it holds, input is refused and
 * `ProcessOutput` reaches the derived class.
 */
#include "Platform/Transforms/SoftwareTransform.h"

SoftwareTransform::SoftwareTransform(const GUID& majorType) : majorType(majorType) {
    attributes->SetUINT32(MF_SA_D3D11_AWARE, 0);
}

HRESULT SoftwareTransform::GetAttributes(IMFAttributes** store) {
    *store = ComPtr(attributes).Detach();
    return S_OK;
}

std::optional<GUID> SoftwareTransform::SubtypeOf(const IMFMediaType* type) const {
    GUID major;
    GUID subtype;
    // A null type, a foreign major type and a missing subtype all end as nullopt, so the Accept
    // hooks can rely on a type of the right kind.
    if (!type || type->GetMajorType(&major) != S_OK || major != majorType ||
        type->GetGUID(MF_MT_SUBTYPE, &subtype) != S_OK)
        return std::nullopt;
    return subtype;
}

HRESULT SoftwareTransform::SetInputType(const IMFMediaType* type) {
    const auto subtype = SubtypeOf(type);
    if (!subtype || !AcceptInputType(*subtype, *type))
        return MF_E_INVALIDMEDIATYPE;
    // A rejected type returns before this and leaves the flag alone, so a transform that had a
    // type still counts as having one.
    hasInputType = true;
    return S_OK;
}

HRESULT SoftwareTransform::SetOutputType(const IMFMediaType* type) {
    const auto subtype = SubtypeOf(type);
    if (!subtype || !AcceptOutputType(*subtype, *type))
        return MF_E_INVALIDMEDIATYPE;
    hasOutputType = true;
    return S_OK;
}

HRESULT SoftwareTransform::GetOutputAvailableType(std::uint32_t index, IMFMediaType** type) {
    if (!hasInputType)
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (index > 0)
        return MF_E_NO_MORE_TYPES;
    auto offer = MakeCom<IMFMediaType>();
    offer->SetGUID(MF_MT_MAJOR_TYPE, majorType);
    OfferOutputType(*offer);
    *type = offer.Detach();
    return S_OK;
}

HRESULT SoftwareTransform::GetInputStatus(std::uint32_t* flags) {
    if (!HasTypes())
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    *flags = HasOutput() ? 0 : MFT_INPUT_STATUS_ACCEPT_DATA;
    return S_OK;
}

HRESULT SoftwareTransform::GetOutputStreamInfo(MFT_OUTPUT_STREAM_INFO* info) {
    if (!HasTypes())
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    *info = OutputStreamInfo();
    return S_OK;
}

HRESULT SoftwareTransform::ProcessMessage(MFT_MESSAGE_TYPE message, IUnknown* /*parameter*/) {
    if (message == MFT_MESSAGE_SET_D3D_MANAGER)
        return E_NOTIMPL;
    // The notifications only tell when to take and free resources; ours come and go with the types.
    if (message == MFT_MESSAGE_COMMAND_FLUSH)
        Flush();
    return S_OK;
}

HRESULT SoftwareTransform::ProcessInput(IMFSample* sample) {
    if (!sample)
        return E_POINTER;
    if (!HasTypes())
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    // The hooks keep a single input, and taking another now would overwrite one that is not used
    // up.
    if (HasOutput())
        return MF_E_NOTACCEPTING;
    ComPtr<IMFMediaBuffer> buffer;
    if (const HRESULT result = sample->ConvertToContiguousBuffer(buffer.Put()); result != S_OK)
        return result;
    std::int64_t time = 0;
    // A sample without a time goes on as nullopt, because 0 is a valid time.
    return TakeInput(*buffer, sample->GetSampleTime(&time) == S_OK ? std::optional(time) : std::nullopt);
}

HRESULT SoftwareTransform::ProcessOutput(MFT_OUTPUT_DATA_BUFFER* output, std::uint32_t* status) {
    *status = output->dwStatus = 0;
    if (!HasTypes())
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    // Having output can mean just that work is left: the H.264 decoder may decode a slice here and
    // still give no sample.
    return HasOutput() ? GiveOutput(*output) : MF_E_TRANSFORM_NEED_MORE_INPUT;
}

HRESULT SoftwareTransform::LockOutput(const MFT_OUTPUT_DATA_BUFFER& output, ComPtr<IMFMediaBuffer>& buffer,
                                      BufferLock& lock) {
    if (!output.pSample)
        return E_POINTER;
    const HRESULT result = output.pSample->GetBufferByIndex(0, buffer.Put());
    return result == S_OK ? lock.Lock(buffer.get()) : result;
}
