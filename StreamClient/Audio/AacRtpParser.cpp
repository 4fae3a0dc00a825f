/*
 * Splits an RTP payload into AAC access units by the sizes in the headers at its front, and packs
 * them as the buffers of one sample. A unit that lies whole in a packet is listed as a view of the
 * payload; one spread over several packets is gathered in fragment and listed when its last piece
 * arrives. The views hold only as long as the packet and fragment do, so TryParse copies the units
 * before it returns.
 */
#include "StreamClient/Audio/AacRtpParser.h"

#include <algorithm>

namespace {

/// Ten times what eight channels of AAC can fill.
constexpr std::size_t kMaxUnitSize = 65536;

} // namespace

AacRtpParser::AacRtpParser(const MediaDescriptionAudioAAC& description)
    : sizeLength(description.sizeLength), indexLength(description.indexLength),
      indexDeltaLength(description.indexDeltaLength) {}

bool AacRtpParser::TryParse(const RtpPacket* packet, IMFSample** sample) {
    if (!packet) {
        Log().Error("Null RTP Packet received");
        return false;
    }
    units.clear();
    // An error does not discard the units found before it: they still go out, and only an empty
    // list gives false.
    if (!FindUnits(*packet))
        Log().Error("Error parsing au size, invalid payload size.");

    ComPtr<IMFSample> made;
    if (units.empty() || Failed(MFCreateSample(made.Put()), "Failed create MF sample"))
        return false;
    for (const ByteSpan unit : units) {
        if (!AddBuffer(*made, unit))
            return false;
    }
    *sample = made.Detach();
    return true;
}

// RFC 3640, section 3.2:
//
//   | bits of headers: 16 | size | index | size | index delta | ... | padding | unit | unit | ...
bool AacRtpParser::FindUnits(const RtpPacket& packet) {
    BitReader payload(packet.Payload());
    const std::size_t headerBits = payload.ReadUint16();
    // Rounds the header bits up to whole bytes: 16 bits take 2 bytes, 29 take 4.
    BitReader headers(payload.ReadBytes((headerBits + 7) / 8));
    if (payload.BitsLeft() == 0)
        return false;

    const std::size_t firstHeaderBits = sizeLength + indexLength;
    // Without a size field, or with too few bits for one header, all that is left counts as a
    // single unit.
    if (sizeLength == 0 || headerBits < firstHeaderBits) {
        units.push_back(payload.ReadRest());
        return true;
    }

    // The check above keeps the subtraction from wrapping and the divisor above 0. With lengths
    // 13, 3 and 3, 48 header bits give 1 + (48 - 16) / 16 = 3 units.
    const std::size_t count = 1 + (headerBits - firstHeaderBits) / (sizeLength + indexDeltaLength);
    for (std::size_t i = 0; i < count && headers.Ok() && payload.Ok(); ++i) {
        // The size is in bytes. Even the last piece of a fragmented unit is shorter than the
        // stated whole, so it too takes the fragment branch.
        const std::size_t size = headers.ReadBits(sizeLength);
        headers.Skip(i == 0 ? indexLength : indexDeltaLength);
        // Each piece of a fragmented unit comes alone and states the size of the whole (section 3.2.3.1).
        if (count == 1 && size * 8 > payload.BitsLeft() && size <= kMaxUnitSize)
            AddFragment(packet, size, payload.ReadRest());
        else if (const ByteSpan unit = payload.ReadBytes(size); !unit.empty())
            units.push_back(unit);
    }
    return headers.Ok() && payload.Ok();
}

/// A unit that has lost a piece never adds up to its size, and gives way to the next.
void AacRtpParser::AddFragment(const RtpPacket& packet, std::size_t unitSize, ByteSpan piece) {
    // For a unit of 1000 bytes, a piece of 600 starts the store and one of 400 completes it. The
    // last condition keeps a new unit from being added to a full one.
    const bool continues = !packet.followsRestart && packet.LostSince(fragment.sequence) == 0 &&
                           packet.timestamp == fragment.timestamp && unitSize == fragment.size &&
                           fragment.bytes.size() < unitSize;
    if (!continues)
        fragment.bytes.clear();
    fragment.bytes.insert(fragment.bytes.end(), piece.begin(), piece.end());
    fragment.size = unitSize;
    fragment.timestamp = packet.timestamp;
    fragment.sequence = packet.sequenceNumber;
    // The list refers to the stored bytes, so they are not cleared here; the next piece finds the
    // store full and starts over.
    if (fragment.bytes.size() == unitSize)
        units.emplace_back(fragment.bytes);
}

bool AacRtpParser::AddBuffer(IMFSample& sample, ByteSpan unit, const Log& log) {
    const auto size = static_cast<std::uint32_t>(unit.size());
    ComPtr<IMFMediaBuffer> buffer;
    BufferLock lock;
    if (Failed(MFCreateMemoryBuffer(size, buffer.Put()), "Failed to create memory buffer", log) ||
        Failed(lock.Lock(buffer.get()), "Failed to lock buffer", log))
        return false;
    std::ranges::copy(unit, lock.Space().begin());
    // A new memory buffer has a current length of 0 whatever its capacity, so the length has to be
    // set for the bytes to count.
    return !Failed(lock.Unlock(), "Failed to unlock buffer", log) &&
           !Failed(buffer->SetCurrentLength(size), "Failed to set buffer length", log) &&
           !Failed(sample.AddBuffer(buffer.get()), "Failed create MF sample", log);
}
