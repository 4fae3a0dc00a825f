#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/// Memory for media buffers. A stream asks for the same few megabytes with every picture, and a fresh block of that
/// size costs more in page faults than converting into it does, so large blocks are kept for the next request.
class BlockCache {
public:
    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
    };

    static BlockCache& Instance();

    /// The bytes are not cleared. They are null when memory has run out.
    Block Take(std::size_t size);
    void GiveBack(Block block);

    /// How many idle blocks are kept at the most; the oldest go first.
    void SetCapacity(std::size_t blocks);

private:
    std::mutex mutex;
    std::vector<Block> idle;
    std::size_t capacity = 0;
};
