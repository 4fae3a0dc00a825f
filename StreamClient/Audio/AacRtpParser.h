#pragma once

#include "Platform/Sample.h"
#include "StreamClient/Sdp/MediaDescriptions.h"
#include "StreamCommon/Log.h"
#include "StreamCommon/RtpPacket.h"

/// Takes the AAC access units out of mpeg4-generic payloads (RFC 3640). The socket thread alone calls it.
class AacRtpParser {
public:
    explicit AacRtpParser(const MediaDescriptionAudioAAC& description = {});

    /// One sample with a buffer for each unit that the packet holds or completes, so that a packet takes one slot of
    /// a ring however many units it has. False when there is no such unit.
    bool TryParse(const RtpPacket* packet, IMFSample** sample);

private:
    /// A unit that comes in several packets.
    struct Fragment {
        std::vector<std::uint8_t> bytes;
        std::size_t size = 0;
        std::uint32_t timestamp = 0;
        std::uint16_t sequence = 0;
    };

    /// Fills `units`; false when the sizes do not fit the payload.
    bool FindUnits(const RtpPacket& packet);
    void AddFragment(const RtpPacket& packet, std::size_t unitSize, ByteSpan piece);
    static bool AddBuffer(IMFSample& sample, ByteSpan unit, const Log& log = Log());

    std::size_t sizeLength;
    std::size_t indexLength;
    std::size_t indexDeltaLength;
    Fragment fragment;
    std::vector<ByteSpan> units; ///< Of the packet at hand; a member only to keep its memory.
};
