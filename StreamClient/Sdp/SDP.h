#pragma once

#include "StreamClient/Sdp/MediaDescriptions.h"

#include <string_view>
#include <vector>

enum class VideoCodec : std::int32_t { None = 0, H264 = 1, VP8 = 2 };
enum class AudioCodec : std::int32_t { None = 0, AAC = 3 };

struct SdpOrigin {
    std::string username;
    std::string sessId;
    std::string sessVersion;
    std::string netType;
    std::string addrType;
    std::string unicastAddress;
};

struct SdpConnectionData {
    std::string netType;
    std::string addrType;
    std::string connectionAddress;
};

/// A session description (RFC 4566). Parsing never fails: what cannot be read keeps its default.
struct SDP {
    std::uint16_t protocolVersion = 0;
    SdpOrigin origin;
    std::string sessionName;
    std::string sessionInformation;
    std::string uri;
    std::string emailAddress;
    std::string phoneNumber;
    SdpConnectionData connectionData;
    std::string bandwidth;
    std::string timing;
    std::string repeatTimes;
    std::string timeZones;
    std::string encryptionKey;
    std::vector<std::string> attributes; ///< Those in front of the first media section.

    VideoCodec videoCodec = VideoCodec::None;
    MediaDescriptionVideoH264 h264;
    MediaDescriptionVideoVp8 vp8;
    AudioCodec audioCodec = AudioCodec::None;
    MediaDescriptionAudioAAC aac;

    static SDP Parse(std::string_view body);
    static SdpOrigin ParseOrigin(std::string_view value);
    static SdpConnectionData ParseConnection(std::string_view value);

    // Each takes a whole m= line and the lines that belong to it.
    static MediaDescriptionVideoH264 ParseH264Media(std::string_view mediaLine, std::string_view block);
    static MediaDescriptionVideoVp8 ParseVp8Media(std::string_view mediaLine, std::string_view block);
    static MediaDescriptionAudioAAC ParseAacMedia(std::string_view mediaLine, std::string_view block);
};
