#pragma once

#include "StreamClient/Video/NalUnit.h"
#include "StreamCommon/BitReader.h"

#include <vector>

/// Keeps a stream's parameter sets, in Annex B form, for when the decoder is without them. Many servers send them
/// only once, and then no picture can ever be decoded if they go down with a frame or are overwritten by garbage.
class H264ParameterSets {
public:
    /// An SPS or a PPS, without start code, has gone into the frame being assembled.
    void Add(ByteSpan unit);

    void OnFrameSent();
    /// Right after `OnFrameSent`: that frame has not reached the decoder after all.
    void OnFrameRefused() { undelivered.swap(lastSent); }
    /// The sets that the next frame has to begin with when this one is dropped.
    ByteSpan Undelivered() const { return undelivered; }

    /// Something has come that no encoder writes. Any of the packets around it may pass for a set by chance.
    void OnGarbage();
    /// A group of sets earns trust when some slices have followed it without garbage.
    void OnSlice();
    void TrustLatestGroup();
    /// What to put in front of an IDR picture: once there has been garbage, the latest group that it has not tainted.
    ByteSpan Refresher() const;

private:
    std::vector<std::uint8_t> undelivered;
    std::vector<std::uint8_t> lastSent;

    std::vector<std::uint8_t> openGroup;   ///< An SPS and the sets behind it, up to the next slice.
    std::vector<std::uint8_t> latestGroup; ///< One that has come as far as a PPS.
    std::vector<std::uint8_t> trustedGroup;
    int slicesUntilTrusted = 0;
    bool sawGarbage = false;
};
