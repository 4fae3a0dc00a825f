/*
 * Turns a session description into an `SDP` in one pass over its lines. Lines before the first
 * media section fill the session fields. Each m= line takes all lines up to the next one with it
 * as a block, and the encodings named in that block decide which codec parser gets it. Those
 * parsers search the block anew for every attribute or parameter they want, so the order of lines
 * within a section is free, and the last of several equal entries counts. All helpers work on
 * views into the caller's text; only the finished description owns its strings.
 */
#include "StreamClient/Sdp/SDP.h"

#include "StreamClient/Sdp/Base64.h"
#include "StreamClient/Sdp/SpsParser.h"
#include "StreamCommon/TextScanning.h"

#include <algorithm>

namespace {

constexpr std::string_view kAacEncoding = "mpeg4-generic";

/// What follows the type letter and its "=".
std::string_view ValueOf(std::string_view line) {
    // The limit matters for a line of one character or none, where `substr(2)` would throw.
    return line.substr(std::min<std::size_t>(2, line.size()));
}

/// Takes the lines up to the next m= line off `body`.
std::string_view TakeMediaBlock(std::string_view& body) {
    const std::string_view start = body;
    while (!body.empty() && !body.starts_with("m="))
        TakeLine(body);
    // Lines are only ever taken off the front, so the difference in length is exactly what was
    // taken.
    return start.substr(0, start.size() - body.size());
}

/// An attribute line `a=<name>:<value> <rest>`.
struct Attribute {
    // Both are views into the block and must not outlive its text.
    std::string_view value;
    std::string_view rest;
};

std::vector<Attribute> FindAttributes(std::string_view block, std::string_view name) {
    std::vector<Attribute> found;
    while (!block.empty()) {
        std::string_view line = TakeLine(block);
        std::string_view value = ValueOf(TakeToken(line));
        // `TakeUntil` also moves `value` past the colon. From "a=rtpmap:96 H264/90000" the name is
        // "rtpmap", `value` is left with "96" and `line` with "H264/90000".
        if (TakeUntil(value, ':') == name)
            found.push_back({value, line});
    }
    return found;
}

/// The clock rate from the block's last `a=rtpmap:<payload type> <encoding>/<clock rate>` for an encoding.
std::optional<std::uint32_t> FindEncoding(std::string_view block, std::string_view encoding) {
    // Stays empty only if the encoding is not named at all, so callers can use it as a test for
    // the codec, whatever the rate turns out to be.
    std::optional<std::uint32_t> clockRate;
    for (Attribute rtpmap : FindAttributes(block, "rtpmap")) {
        // Every word is tried, as some senders put a blank in front of the payload type.
        while (!rtpmap.rest.empty()) {
            std::string_view mapping = TakeToken(rtpmap.rest);
            if (EqualsIgnoringCase(TakeUntil(mapping, '/'), encoding))
                clockRate = static_cast<std::uint32_t>(ReadNumber(mapping));
        }
    }
    return clockRate;
}

/// What the media sections of all codecs have in common.
class MediaSection {
public:
    MediaSection(std::string_view mediaLine, std::string_view block) : mediaLine(mediaLine), block(block) {}

    // Works for any description that has a `port` and a `control`. In "m=video 5004 RTP/AVP 96"
    // the first word is dropped and the number after it is the port.
    template <class Description>
    Description Basics() const {
        Description description;
        std::string_view words = mediaLine;
        TakeToken(words);
        ReadNumberInto(description.port, words);
        for (const Attribute& control : FindAttributes(block, "control"))
            description.control = control.value;
        return description;
    }

    /// The last value of an fmtp parameter. Senders separate parameters with ";", blanks or both, and write their
    /// names in any case.
    std::string_view Parameter(std::string_view name) const {
        std::string_view found;
        for (Attribute fmtp : FindAttributes(block, "fmtp")) {
            while (!fmtp.rest.empty()) {
                std::string_view parameter = TakeToken(fmtp.rest, "; \t\r\v\f");
                // Cuts at the first "=" only, so Base64 padding at the end of a value survives.
                // The payload type is not among these words, as `FindAttributes` has put it into
                // `value`.
                if (EqualsIgnoringCase(TakeUntil(parameter, '='), name))
                    found = parameter;
            }
        }
        return found;
    }

private:
    std::string_view mediaLine;
    std::string_view block;
};

void ReadMediaSection(SDP& sdp, std::string_view mediaLine, std::string_view block, bool& hasRealAac) {
    if (ValueOf(mediaLine).starts_with("video")) {
        // VP8 is asked for first and therefore wins in a section that offers both. A video section
        // with neither leaves the result as it was.
        if (FindEncoding(block, "VP8")) {
            sdp.videoCodec = VideoCodec::VP8;
            sdp.vp8 = SDP::ParseVp8Media(mediaLine, block);
        } else if (FindEncoding(block, "H264")) {
            sdp.videoCodec = VideoCodec::H264;
            sdp.h264 = SDP::ParseH264Media(mediaLine, block);
        }
    } else if (ValueOf(mediaLine).starts_with("audio")) {
        // Any audio is taken for AAC, but never in place of a section that says it is.
        const bool isRealAac = FindEncoding(block, kAacEncoding).has_value();
        // PCMU followed by AAC ends with the AAC section, and so does AAC followed by PCMU.
        // Between two of the same sort the later one wins. Once `hasRealAac` is set, only another
        // real section gets in, so it cannot fall back to false.
        if (isRealAac || !hasRealAac) {
            sdp.audioCodec = AudioCodec::AAC;
            sdp.aac = SDP::ParseAacMedia(mediaLine, block);
            hasRealAac = isRealAac;
        }
    }
}

void ReadSessionLine(SDP& sdp, char type, std::string_view value) {
    // clang-format off
    switch (type) {
    case 'v': ReadNumberInto(sdp.protocolVersion, value); break;
    case 'o': sdp.origin = SDP::ParseOrigin(value); break;
    case 's': sdp.sessionName = value; break;
    case 'i': sdp.sessionInformation = value; break;
    case 'u': sdp.uri = value; break;
    case 'e': sdp.emailAddress = value; break;
    case 'p': sdp.phoneNumber = value; break;
    case 'c': sdp.connectionData = SDP::ParseConnection(value); break;
    case 'b': sdp.bandwidth = value; break;
    case 't': sdp.timing = value; break;
    case 'r': sdp.repeatTimes = value; break;
    case 'z': sdp.timeZones = value; break;
    case 'k': sdp.encryptionKey = value; break;
    // The one type that collects its lines; for the others a repeated line replaces the earlier
    // value. Attributes of media sections do not get here, as `Parse` takes those lines away with
    // their block.
    case 'a': sdp.attributes.emplace_back(value); break;
    default: break;
    }
    // clang-format on
}

} // namespace

SDP SDP::Parse(std::string_view body) {
    SDP sdp;
    bool hasRealAac = false;
    while (!body.empty()) {
        const std::string_view line = TakeLine(body);
        if (line.starts_with('m'))
            ReadMediaSection(sdp, line, TakeMediaBlock(body), hasRealAac);
        else if (!line.empty())
            ReadSessionLine(sdp, line.front(), ValueOf(line));
    }
    return sdp;
}

SdpOrigin SDP::ParseOrigin(std::string_view value) {
    const auto next = [&value] { return std::string(TakeToken(value)); };
    // Braces guarantee evaluation from left to right, which puts the words into the fields in
    // their order. The arguments of an ordinary function call would give no such guarantee.
    return {next(), next(), next(), next(), next(), next()};
}

SdpConnectionData SDP::ParseConnection(std::string_view value) {
    const auto next = [&value] { return std::string(TakeToken(value)); };
    return {next(), next(), next()};
}

MediaDescriptionVideoH264 SDP::ParseH264Media(std::string_view mediaLine, std::string_view block) {
    const MediaSection section(mediaLine, block);
    auto h264 = section.Basics<MediaDescriptionVideoH264>();
    ReadNumberInto(h264.packetizationMode, section.Parameter("packetization-mode"));

    const std::int64_t id = ReadNumber(section.Parameter("profile-level-id"), 16);
    // Each cast keeps the lowest eight bits: "42e01f" gives 0x42, 0xE0 and 0x1F.
    h264.profileLevelId = {static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 8),
                           static_cast<std::uint8_t>(id)};

    std::string_view sets = section.Parameter("sprop-parameter-sets");
    const std::string_view sps = TakeUntil(sets, ',');
    // The parameter sets are stored only together with a picture size. If the SPS cannot be used,
    // both strings stay empty and width and height stay -1. `sets` has lost the SPS and its comma
    // by now, so it holds just the further sets.
    if (const auto sequence = SpsParser::Parse(Base64Decode(sps))) {
        h264.spropParameterSets = {std::string(sps), std::string(sets)};
        h264.width = sequence->width;
        h264.height = sequence->height;
    }
    return h264;
}

MediaDescriptionVideoVp8 SDP::ParseVp8Media(std::string_view mediaLine, std::string_view block) {
    const MediaSection section(mediaLine, block);
    auto vp8 = section.Basics<MediaDescriptionVideoVp8>();
    ReadNumberInto(vp8.maxFs, section.Parameter("max-fs"));
    ReadNumberInto(vp8.maxFr, section.Parameter("max-fr"));
    return vp8;
}

MediaDescriptionAudioAAC SDP::ParseAacMedia(std::string_view mediaLine, std::string_view block) {
    const MediaSection section(mediaLine, block);
    auto aac = section.Basics<MediaDescriptionAudioAAC>();
    // 0 for a section that was taken for AAC without naming that encoding.
    aac.clockRate = FindEncoding(block, kAacEncoding).value_or(0);
    aac.mode = section.Parameter("mode");
    ReadNumberInto(aac.streamType, section.Parameter("streamtype"));
    ReadNumberInto(aac.profileLevelId, section.Parameter("profile-level-id"));
    ReadNumberInto(aac.sizeLength, section.Parameter("SizeLength"));
    ReadNumberInto(aac.indexLength, section.Parameter("IndexLength"));
    ReadNumberInto(aac.indexDeltaLength, section.Parameter("IndexDeltaLength"));
    // Two bytes need four hexadecimal digits; a shorter value leaves both at 0 and further digits
    // are ignored. "1210" gives 0x12 and 0x10, from which `GetChannelCount` works out 2.
    if (const std::string_view config = section.Parameter("config"); config.size() >= 4) {
        ReadNumberInto(aac.config[0], config.substr(0, 2), 16);
        ReadNumberInto(aac.config[1], config.substr(2, 2), 16);
    }
    return aac;
}
