#pragma once

#include "Platform/Com.h"

#include <span>

/// A block of bytes of which the first "current length" are in use.
class IMFMediaBuffer : public IUnknown {
public:
    /// The bytes stay where they are until `Unlock`. Either length may be null.
    virtual HRESULT Lock(std::uint8_t** data, std::uint32_t* maxLength, std::uint32_t* currentLength) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT SetCurrentLength(std::uint32_t length) = 0;
};

/// The buffer's bytes are not cleared, and its current length is 0.
HRESULT MFCreateMemoryBuffer(std::uint32_t maxLength, IMFMediaBuffer** buffer);

/// Keeps a buffer alive and locked.
class BufferLock {
public:
    BufferLock() = default;
    BufferLock(const BufferLock&) = delete;
    BufferLock& operator=(const BufferLock&) = delete;
    ~BufferLock() { Unlock(); }

    HRESULT Lock(IMFMediaBuffer* toLock);
    /// Only for a caller that wants the result: the destructor unlocks too.
    HRESULT Unlock();

    /// The bytes in use.
    std::span<std::uint8_t> Bytes() const { return {data, currentLength}; }
    /// All the bytes that may be written.
    std::span<std::uint8_t> Space() const { return {data, maxLength}; }

private:
    ComPtr<IMFMediaBuffer> buffer;
    std::uint8_t* data = nullptr;
    std::uint32_t maxLength = 0;
    std::uint32_t currentLength = 0;
};
