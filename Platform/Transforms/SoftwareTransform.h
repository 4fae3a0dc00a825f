#pragma once

#include "Platform/Transform.h"

/// The protocol that all our transforms share. A transform adds its types and its work.
class SoftwareTransform : public IMFTransform {
public:
    HRESULT GetAttributes(IMFAttributes** store) final;
    HRESULT SetInputType(const IMFMediaType* type) final;
    HRESULT SetOutputType(const IMFMediaType* type) final;
    HRESULT GetOutputAvailableType(std::uint32_t index, IMFMediaType** type) final;
    HRESULT GetInputStatus(std::uint32_t* flags) final;
    HRESULT GetOutputStreamInfo(MFT_OUTPUT_STREAM_INFO* info) final;
    HRESULT ProcessMessage(MFT_MESSAGE_TYPE message, IUnknown* parameter) final;
    HRESULT ProcessInput(IMFSample* sample) final;
    HRESULT ProcessOutput(MFT_OUTPUT_DATA_BUFFER* output, std::uint32_t* status) final;

protected:
    explicit SoftwareTransform(const GUID& majorType);

    /// Locks the buffer of a sample that the caller has given for the output.
    static HRESULT LockOutput(const MFT_OUTPUT_DATA_BUFFER& output, ComPtr<IMFMediaBuffer>& buffer, BufferLock& lock);

private:
    virtual bool AcceptInputType(const GUID& subtype, const IMFMediaType& type) = 0;
    virtual bool AcceptOutputType(const GUID& subtype, const IMFMediaType& type) = 0;
    /// Adds everything but the major type. Called once there is an input type.
    virtual void OfferOutputType(IMFMediaType& type) const = 0;

    // Called once both types are set.
    virtual MFT_OUTPUT_STREAM_INFO OutputStreamInfo() const = 0;
    virtual HRESULT TakeInput(IMFMediaBuffer& buffer, std::optional<std::int64_t> time) = 0;
    virtual HRESULT GiveOutput(MFT_OUTPUT_DATA_BUFFER& output) = 0;

    virtual bool HasOutput() const = 0;
    virtual void Flush() = 0;

    std::optional<GUID> SubtypeOf(const IMFMediaType* type) const;
    bool HasTypes() const { return hasInputType && hasOutputType; }

    GUID majorType;
    ComPtr<IMFAttributes> attributes = MakeCom<IMFAttributes>();
    bool hasInputType = false;
    bool hasOutputType = false;
};
