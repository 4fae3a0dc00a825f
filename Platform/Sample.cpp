/*
 * Keeps an ordered list of shared buffers and an optional time. A buffer is handed out with a
 * reference of its own, which the caller must release; several are joined by copying their used
 * bytes in the order in which they were added.
 */
#include "Platform/Sample.h"

#include <algorithm>

HRESULT IMFSample::AddBuffer(IMFMediaBuffer* buffer) {
    if (!buffer)
        return E_POINTER;
    buffers.emplace_back(buffer);
    return S_OK;
}

HRESULT IMFSample::GetBufferCount(std::uint32_t* count) const {
    *count = static_cast<std::uint32_t>(buffers.size());
    return S_OK;
}

HRESULT IMFSample::GetBufferByIndex(std::uint32_t index, IMFMediaBuffer** buffer) const {
    if (index >= buffers.size())
        return E_INVALIDARG;
    *buffer = ComPtr(buffers[index]).Detach();
    return S_OK;
}

HRESULT IMFSample::ConvertToContiguousBuffer(IMFMediaBuffer** buffer) const {
    // An empty sample goes this way too and fails with `E_INVALIDARG`, as index 0 does not exist.
    if (buffers.size() <= 1)
        return GetBufferByIndex(0, buffer);

    // Gathered first, because the total length is known only after each piece has been locked.
    std::vector<std::uint8_t> bytes;
    BufferLock lock;
    for (const auto& piece : buffers) {
        if (const HRESULT result = lock.Lock(piece.get()); result != S_OK)
            return result;
        bytes.insert(bytes.end(), lock.Bytes().begin(), lock.Bytes().end());
    }
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (const HRESULT result = MFCreateMemoryBuffer(length, buffer); result != S_OK)
        return result;
    lock.Lock(*buffer);
    std::ranges::copy(bytes, lock.Space().begin());
    // A new buffer has a current length of 0, so without this the copied bytes would not count as
    // used.
    return (*buffer)->SetCurrentLength(length);
}

HRESULT IMFSample::SetSampleTime(std::int64_t sampleTime) {
    time = sampleTime;
    return S_OK;
}

HRESULT IMFSample::GetSampleTime(std::int64_t* sampleTime) const {
    // A time of 0 is a valid one; only an unset optional means none.
    if (!time)
        return MF_E_NO_SAMPLE_TIMESTAMP;
    *sampleTime = *time;
    return S_OK;
}

HRESULT MFCreateSample(IMFSample** sample) {
    *sample = MakeCom<IMFSample>().Detach();
    return S_OK;
}
