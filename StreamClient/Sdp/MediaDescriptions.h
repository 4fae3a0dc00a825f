#pragma once

#include <array>
#include <cstdint>
#include <string>

struct ProfileLevelId {
    std::uint8_t profileIdc = 0;
    std::uint8_t profileIop = 0;
    std::uint8_t levelIdc = 0;
};

/// Base64, as it stands in the description. Both are empty unless the SPS is usable.
struct SpropParameterSets {
    std::string sps;
    std::string pps; ///< Every further set, separated by commas.
};

/// RFC 6184, section 8.1.
struct MediaDescriptionVideoH264 {
    std::uint16_t port = 0;
    std::uint16_t packetizationMode = 0;
    ProfileLevelId profileLevelId;
    SpropParameterSets spropParameterSets;
    std::int32_t height = -1; ///< From the SPS, if there is one.
    std::int32_t width = -1;
    std::string control;
};

/// RFC 7741, section 6.1.
struct MediaDescriptionVideoVp8 {
    std::uint16_t port = 0;
    std::uint16_t maxFs = 0;
    std::uint16_t maxFr = 0;
    std::string control;
};

/// RFC 3640, section 4.1.
struct MediaDescriptionAudioAAC {
    std::uint16_t port = 0;
    std::uint32_t clockRate = 0;
    std::uint16_t streamType = 0;
    std::uint16_t profileLevelId = 0;
    std::string mode;
    /// The start of the AudioSpecificConfig: |object type: 5|frequency index: 4|channel configuration: 4|...
    std::array<std::uint8_t, 2> config{};
    std::uint16_t sizeLength = 0;
    std::uint16_t indexLength = 0;
    std::uint16_t indexDeltaLength = 0;
    std::string control;

    std::uint16_t GetChannelCount() const { return config[1] >> 3 & 0x0F; }
};
