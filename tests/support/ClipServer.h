#pragma once

#include "tests/support/Clip.h"
#include "tests/support/ScriptedServer.h"

/// What a `ClipServer` plays, round and round, at the pace of the timestamps.
struct Programme {
    RtpStream video;
    RtpStream audio; ///< At 48 kHz; none if empty.
    double impairment = 0;
    /// Called just before the last packet of each video frame leaves, with the frame's number.
    std::function<void(std::size_t)> onFrameSent;
};

/// A lean RTSP server for what a real one is too slow or too well behaved for. The stream starts with its first
/// packet, at once, on PLAY.
class ClipServer : public ScriptedServer {
public:
    explicit ClipServer(Programme programme);
};
