#pragma once

#include "StreamClient/Video/EncodedVideoFrame.h"
#include "StreamClient/Video/VideoRtpParser.h"

/// Turns RTP packets (RFC 7741) into whole VP8 frames, from the first key frame on.
class Vp8RtpParser final : public VideoRtpParser {
public:
    Vp8RtpParser();

    /// False when the packet was dropped.
    bool Add(const RtpPacket& packet);
    /// The completed frame, or null. One that is not taken gives way to the next.
    std::unique_ptr<EncodedVideoFrame> TakeReadyFrame() { return std::move(readyFrame); }
    /// The frame just taken has not reached the decoder.
    void OnFrameRefused() { BreakFrame(); }

private:
    void CompleteFrame(std::uint32_t timestamp);

    bool keyFrameSeen = false;
    std::unique_ptr<EncodedVideoFrame> readyFrame;
};
