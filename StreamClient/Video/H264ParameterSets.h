#pragma once

#include "StreamClient/Video/NalUnit.h"

#include <vector>

/// Keeps the parameter sets that have not reached the decoder yet, in Annex B form and in the sender's order. Many
/// servers send them only once, and then no picture can ever be decoded if they go down with a frame.
class H264ParameterSets {
public:
    /// An SPS or a PPS, without start code, has gone into the frame being assembled.
    void Add(ByteSpan unit);

    void OnFrameSent();
    /// Right after `OnFrameSent`: that frame has not reached the decoder after all.
    void OnFrameRefused() { undelivered.swap(lastSent); }
    /// The sets that the next frame has to begin with when this one is dropped.
    ByteSpan Undelivered() const { return undelivered; }

private:
    std::vector<std::uint8_t> undelivered;
    std::vector<std::uint8_t> lastSent;
};
