#include "StreamClient/Video/H264RtpParser.h"

#include "StreamClient/Sdp/Base64.h"
#include "StreamCommon/MfUtils.h"
#include "StreamCommon/TextScanning.h"

namespace {

/// Takes the next unit of a STAP-A off `reader`, which fails if the unit is cut short (RFC 6184, section 5.7.1):
///
///   |F|NRI|   24    |   size of a unit: 16 bits   |  the unit ...  |   size   |  ...
std::optional<ByteSpan> NextAggregatedUnit(BitReader& reader) {
    while (reader.BitsLeft() >= 16) {
        if (const ByteSpan unit = reader.ReadBytes(reader.ReadUint16()); !unit.empty())
            return unit;
    }
    return std::nullopt;
}

} // namespace

H264RtpParser::H264RtpParser()
    : VideoRtpParser({.name = "H264RtpParser",
                      .frameLimit = 500000,
                      .defaultPath = "videoStream.h264",
                      .emptyPathText = "Path was empty. Using defaut",
                      .resetText = "Reseting last timestamp"}) {}

bool H264RtpParser::AddParameterSets(const SpropParameterSets& sets) {
    const std::string all = sets.sps + ',' + sets.pps;
    bool added = true;
    for (std::string_view rest = all; !rest.empty();) {
        const std::vector<std::uint8_t> unit = Base64Decode(TakeUntil(rest, ','));
        if (!unit.empty() && !AddUnit(unit, 0)) {
            DropFrame();
            added = false;
        }
    }
    return added;
}

void H264RtpParser::FinishFrameBefore(const RtpPacket& packet) {
    // After a gap there is no telling whether the frame's last packet has come.
    if (slices != Slices::None && !fragment && packet.timestamp != OpenPicture() && FollowsDirectly(packet))
        CompleteFrame(Log());
}

bool H264RtpParser::Add(const RtpPacket& packet, bool decoderIsBehind) {
    if (packet.payloadSize == 0) {
        Log().Error(
            "RTP Packet was deleted but RtpH264Runner is still trying to access it. Ignoring packet, packet lost.");
        return false;
    }
    if (spsCallback && !OfferSps(packet.Payload()))
        return false;

    FinishFrameBefore(packet);
    const Arrival arrival = HandlePacketLost(packet);
    if (arrival == Arrival::Late)
        return false;
    if (arrival == Arrival::AfterLoss) {
        joining = false;
        DropFrame();
    }

    const bool taken = AddPayload(packet.Payload(), packet.timestamp);
    if (!taken)
        DropFrame();
    const bool mayComplete =
        slices == Slices::FromPictureStart || (slices == Slices::RestOfPicture && !decoderIsBehind);
    if (packet.marker && mayComplete && !fragment)
        CompleteFrame(Log());
    return taken;
}

void H264RtpParser::OnFrameRefused() {
    parameterSets.OnFrameRefused();
    DropFrame();
}

bool H264RtpParser::OfferSps(ByteSpan payload) {
    const auto offer = [this](ByteSpan unit) {
        if (spsCallback && NalTypeOf(unit.front()) == NalType::Sps && spsCallback(unit))
            spsCallback = nullptr;
    };
    offer(payload);
    if (NalTypeOf(payload.front()) == NalType::StapA) {
        BitReader reader(payload.subspan(1));
        while (const auto unit = NextAggregatedUnit(reader))
            offer(*unit);
    }
    return !spsCallback;
}

bool H264RtpParser::AddPayload(ByteSpan payload, std::uint32_t timestamp) {
    if (HasReservedType(payload.front()))
        return true;
    const NalType type = NalTypeOf(payload.front());
    if (type == NalType::FuA)
        return AddFragment(payload, timestamp);
    if (fragment) // Its end never came.
        DropFrame();
    return type == NalType::StapA ? AddAggregate(payload, timestamp) : AddUnit(payload, timestamp);
}

bool H264RtpParser::AddAggregate(ByteSpan payload, std::uint32_t timestamp) {
    BitReader reader(payload.subspan(1));
    while (const auto unit = NextAggregatedUnit(reader)) {
        if (!HasReservedType(unit->front()) && !AddUnit(*unit, timestamp))
            DropFrame(); // A parameter set or a key frame may still follow.
    }
    return reader.Ok();
}

// RFC 6184, section 5.8:
//
//   |F|NRI|   28    |S|E|R|  Type   |  a piece of the unit, without its header ...
bool H264RtpParser::AddFragment(ByteSpan payload, std::uint32_t timestamp) {
    if (payload.size() < 2)
        return false;
    if (HasReservedType(payload[1]))
        return true;
    const bool isStart = payload[1] & 0x80;
    const bool isEnd = payload[1] & 0x40;

    if (isStart) {
        if (fragment)
            DropFrame();
        fragment = {Frame().size(), timestamp};
        const auto header = static_cast<std::uint8_t>((payload[0] & ~kNalTypeMask) | (payload[1] & kNalTypeMask));
        if (!AddToFrame(kStartCode) || !AddToFrame({&header, 1}))
            return false;
    }
    if (!fragment || fragment->timestamp != timestamp || !AddToFrame(payload.subspan(2)))
        return false;
    if (!isEnd)
        return true;
    const std::size_t start = fragment->start;
    fragment.reset();
    return AdmitUnit(start, timestamp);
}

bool H264RtpParser::AddUnit(ByteSpan unit, std::uint32_t timestamp) {
    const std::size_t start = Frame().size();
    return AddToFrame(kStartCode) && AddToFrame(unit) && AdmitUnit(start, timestamp);
}

bool H264RtpParser::AdmitUnit(std::size_t start, std::uint32_t timestamp) {
    const ByteSpan unit = Frame().subspan(start + kStartCode.size());
    switch (NalTypeOf(unit.front())) {
    case NalType::Slice:
    case NalType::IdrSlice:
        return AdmitSlice(unit, timestamp);
    case NalType::Sei:
        joining = joining && !HasRecoveryPoint(unit);
        return true;
    case NalType::Sps:
        return AdmitSps(unit);
    case NalType::Pps:
        return AdmitPps(unit);
    default:
        return true;
    }
}

bool H264RtpParser::AdmitSlice(ByteSpan unit, std::uint32_t timestamp) {
    // `first_mb_in_slice` leads a slice, and as an Exp-Golomb code 0 is a single set bit (H.264, 7.3.3).
    const bool startsPicture = unit.size() > 1 && (unit[1] & 0x80);
    if (!startsPicture) {
        if (slices == Slices::None)
            slices = Slices::RestOfPicture;
        return OpenPicture() == timestamp;
    }

    const bool isIdr = NalTypeOf(unit.front()) == NalType::IdrSlice;
    if (joining && (isIdr || IsIntraSlice(unit))) {
        // The decoder takes any I picture for an entry point, though the next may refer to one before it.
        if (!isIdr && sequence.referenceFrames > 1 && !MayShowDamage())
            return false;
        joining = false;
    }
    slices = Slices::FromPictureStart;
    return BeginPicture(timestamp, isIdr);
}

bool H264RtpParser::AdmitSps(ByteSpan unit) {
    const auto parsed = SpsParser::Parse(unit);
    if (!parsed)
        return false;
    if (sequence.fitsNv12 && !parsed->fitsNv12)
        Log().Error("No picture can be shown: the H.264 stream is not 8-bit 4:2:0.");
    sequence = *parsed;
    parameterSets.Add(unit);
    return true;
}

bool H264RtpParser::AdmitPps(ByteSpan unit) {
    // libavcodec reports such lists on the host's stderr however it is told to keep quiet.
    if (SpsParser::HasBrokenScalingLists(unit))
        return false;
    parameterSets.Add(unit);
    return true;
}

void H264RtpParser::CompleteFrame(const Log& log) {
    if (readySample)
        log.Error("ReadySample was still valid, overriding it.");
    if (!MfUtils::GenerateIMFSample(Frame(), OpenPicture().value_or(0), readySample.Put())) {
        DropFrame();
        return;
    }
    // The picture stays open: the marker may have been one of many.
    FinishFrame();
    slices = Slices::None;
    parameterSets.OnFrameSent();
}

void H264RtpParser::DropFrame() {
    if (joining)
        DiscardFrame();
    else
        BreakFrame();
    fragment.reset();
    slices = Slices::None;
    AddToFrame(parameterSets.Undelivered());
}
