#pragma once

#include "StreamClient/Audio/AudioEventRaiserRunner.h"
#include "StreamClient/Media/CodecPipeline.h"
#include "StreamClient/Media/MediaControl.h"
#include "StreamClient/Sdp/SDP.h"

/// The audio side of a stream.
class AudioControl final : public MediaControl<AudioEventRaiserRunner, CodecPipeline> {
public:
    AudioControl();

    /// Builds the AAC pipeline. It is the decoder that refuses a description without usable audio.
    ErrorCode Setup(const SDP& description);

    void SetAudioFrameReceivedEvent(AudioFrameReceivedCallback hostCallback) { SetCallback(hostCallback); }
};
