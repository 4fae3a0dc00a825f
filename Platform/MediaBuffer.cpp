/*
 * Implements media buffers on blocks taken from the shared `BlockCache`; a buffer's destructor
 * gives its block back. `BufferLock` pairs each successful `Lock` with one `Unlock` and holds a
 * reference to the buffer in between.
 */
#include "Platform/MediaBuffer.h"

#include "Platform/BlockCache.h"

namespace {

class MemoryBuffer final : public IMFMediaBuffer {
public:
    explicit MemoryBuffer(BlockCache::Block block) : block(std::move(block)) {}
    ~MemoryBuffer() override { BlockCache::Instance().GiveBack(std::move(block)); }

    HRESULT Lock(std::uint8_t** data, std::uint32_t* maxLength, std::uint32_t* currentLength) override {
        *data = block.bytes.get();
        if (maxLength)
            *maxLength = static_cast<std::uint32_t>(block.size);
        if (currentLength)
            *currentLength = used;
        return S_OK;
    }

    HRESULT Unlock() override { return S_OK; }

    // The limit is the size of the block itself, not the length that was asked for at creation.
    HRESULT SetCurrentLength(std::uint32_t length) override {
        if (length > block.size)
            return E_INVALIDARG;
        used = length;
        return S_OK;
    }

private:
    BlockCache::Block block;
    std::uint32_t used = 0;
};

} // namespace

HRESULT MFCreateMemoryBuffer(std::uint32_t maxLength, IMFMediaBuffer** buffer) {
    BlockCache::Block block = BlockCache::Instance().Take(maxLength);
    *buffer = block.bytes ? MakeCom<MemoryBuffer>(std::move(block)).Detach() : nullptr;
    return *buffer ? S_OK : E_OUTOFMEMORY;
}

HRESULT BufferLock::Lock(IMFMediaBuffer* toLock) {
    // Lets go of the previous buffer first, so that one `BufferLock` can walk through several.
    Unlock();
    const HRESULT result = toLock->Lock(&data, &maxLength, &currentLength);
    // A failed lock is not remembered, so `Unlock` has nothing to undo.
    if (result == S_OK)
        buffer = toLock;
    return result;
}

HRESULT BufferLock::Unlock() {
    data = nullptr;
    maxLength = currentLength = 0;
    // The exchange empties `buffer` first, so a second call, such as the destructor's, does
    // nothing. The temporary keeps the buffer alive during its own `Unlock`.
    return buffer ? std::exchange(buffer, nullptr)->Unlock() : S_OK;
}
