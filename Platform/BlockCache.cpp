#include "Platform/BlockCache.h"

#include "Platform/Immortal.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace {

// Below this the C library's own free lists do as well.
constexpr std::size_t kSmallestKeptSize = 512000;
constexpr std::size_t kHugePageSize = 2UL << 20;

/// Page faults are much of the wait for the first picture, and huge pages spare a new block most of its own.
BlockCache::Block NewBlock(std::size_t size) {
    BlockCache::Block block{std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]), size};
    void* start = block.bytes.get();
    if (start && std::align(kHugePageSize, kHugePageSize, start, size))
        madvise(start, size - size % kHugePageSize, MADV_HUGEPAGE);
    return block;
}

} // namespace

BlockCache& BlockCache::Instance() {
    return Immortal<BlockCache>();
}

BlockCache::Block BlockCache::Take(std::size_t size) {
    if (size >= kSmallestKeptSize) {
        const std::scoped_lock lock(mutex);
        // Newest first: it is the likeliest to be still in the processor's cache.
        if (const auto kept = std::ranges::find(idle, size, &Block::size); kept != idle.end()) {
            Block block = std::move(*kept);
            idle.erase(kept);
            return block;
        }
    }
    return NewBlock(size);
}

void BlockCache::GiveBack(Block block) {
    if (block.size < kSmallestKeptSize)
        return;
    const std::scoped_lock lock(mutex);
    if (capacity == 0)
        return;
    if (idle.size() == capacity)
        idle.pop_back();
    idle.insert(idle.begin(), std::move(block));
}

void BlockCache::SetCapacity(std::size_t blocks) {
    const std::scoped_lock lock(mutex);
    idle.resize(std::min(idle.size(), blocks));
    idle.reserve(blocks); // `GiveBack` runs in destructors and must not allocate.
    capacity = blocks;
}
