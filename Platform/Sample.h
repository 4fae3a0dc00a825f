#pragma once

#include "Platform/MediaBuffer.h"

#include <optional>
#include <vector>

/// Buffers that belong together, and their time.
class IMFSample final : public IUnknown {
public:
    HRESULT AddBuffer(IMFMediaBuffer* buffer);
    HRESULT GetBufferCount(std::uint32_t* count) const;
    HRESULT GetBufferByIndex(std::uint32_t index, IMFMediaBuffer** buffer) const;
    /// A lone buffer is handed out as it is; only several are copied into one.
    HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) const;

    HRESULT SetSampleTime(std::int64_t sampleTime);
    /// Leaves `sampleTime` alone when the sample has none.
    HRESULT GetSampleTime(std::int64_t* sampleTime) const;

private:
    std::vector<ComPtr<IMFMediaBuffer>> buffers;
    std::optional<std::int64_t> time;
};

HRESULT MFCreateSample(IMFSample** sample);
