/*
 * Equips each slot with a sample and its own memory buffer, for filling in place.
 */
#include "StreamCommon/RingBufferIMFSample.h"

bool RingBufferIMFSample::CreateSamples(std::uint32_t bufferSize) {
    for (ComPtr<IMFSample>& sample : slots) {
        ComPtr<IMFMediaBuffer> buffer;
        if (Failed(MFCreateSample(sample.Put()), "Failed to create IMFSample") ||
            Failed(MFCreateMemoryBuffer(bufferSize, buffer.Put()), "Failed to create memory buffer") ||
            Failed(sample->AddBuffer(buffer.get()), "Failed to add sample to buffer"))
            return false;
    }
    // Set only once each slot has its sample, because from here on Push refuses and releasing
    // leaves the samples in their slots.
    slotsKeepElements = true;
    return true;
}
