#pragma once

#include "Platform/Sample.h"
#include "StreamClient/Sdp/MediaDescriptions.h"
#include "StreamClient/Sdp/SpsParser.h"
#include "StreamClient/Video/H264ParameterSets.h"
#include "StreamClient/Video/VideoRtpParser.h"
#include "StreamCommon/Log.h"

#include <functional>

/// Turns single NAL unit packets, STAP-As and FU-As (RFC 6184) into samples in Annex B form, stamped with their RTP
/// timestamps. A sample ends with a marker bit behind a slice, or else in front of another timestamp; where a sender
/// marks every slice, a picture is several samples. What is no slice waits for the next picture.
///
/// A running stream is joined at its first entry point: an IDR picture, a recovery point, or an I picture if only one
/// reference frame is kept. The decoder shows nothing before that, so what we drop there is no loss.
class H264RtpParser final : public VideoRtpParser {
public:
    H264RtpParser();

    /// While this is set, packets are dropped and every SPS is offered to it. It is cleared once it accepts one.
    std::function<bool(ByteSpan sps)> spsCallback;

    /// Puts the description's sets in front of the stream. Before any packet.
    bool AddParameterSets(const SpropParameterSets& sets);

    /// Completes the frame that `packet` shows to be over. `Add` does so too, but a caller that does not come here
    /// first, and take the sample, loses it when `packet` completes a frame of its own.
    void FinishFrameBefore(const RtpPacket& packet);
    /// False when the packet was dropped. While `decoderIsBehind`, the later slices of a picture are kept together
    /// in spite of their markers, so that a picture of many slices cannot overrun the ring by itself.
    bool Add(const RtpPacket& packet, bool decoderIsBehind = false);

    /// The completed sample, or null.
    ComPtr<IMFSample> TakeReadySample() { return std::move(readySample); }
    /// The sample just taken has not reached the decoder.
    void OnFrameRefused();

private:
    enum class Slices : std::uint8_t { None, FromPictureStart, RestOfPicture };

    bool OfferSps(ByteSpan payload);
    bool AddPayload(ByteSpan payload, std::uint32_t timestamp);
    bool AddAggregate(ByteSpan payload, std::uint32_t timestamp);
    bool AddFragment(ByteSpan payload, std::uint32_t timestamp);
    bool AddUnit(ByteSpan unit, std::uint32_t timestamp);
    /// Judges the unit that has just been completed, from its start code at `start` to the end of the frame.
    bool AdmitUnit(std::size_t start, std::uint32_t timestamp);
    bool AdmitSlice(ByteSpan unit, std::uint32_t timestamp);
    bool AdmitSps(ByteSpan unit);
    bool AdmitPps(ByteSpan unit);

    void CompleteFrame(const Log& log);
    void DropFrame();

    struct OpenFragment {
        std::size_t start;
        std::uint32_t timestamp;
    };

    H264ParameterSets parameterSets;
    SequenceParameters sequence; ///< From the newest SPS.
    bool joining = true;         ///< Until the first entry point, or the first lost packet.
    std::optional<OpenFragment> fragment;
    Slices slices = Slices::None;
    ComPtr<IMFSample> readySample;
};
