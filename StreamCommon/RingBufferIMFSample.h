#pragma once

#include "Platform/Sample.h"
#include "StreamCommon/RingBuffer.h"

template <>
inline constexpr std::string_view kRingName<IMFSample> = "RingBuffer<struct IMFSample>";

/// A ring that holds a reference on each sample while it is queued.
class RingBufferIMFSample final : public RingBuffer<IMFSample, ComPtr<IMFSample>> {
public:
    using RingBuffer::RingBuffer;

    /// Gives every slot of an unused ring a sample of its own, to be filled through `AcquireWriteBuffer`.
    bool CreateSamples(std::uint32_t bufferSize);
};
