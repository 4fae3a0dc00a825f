/*
 * Feeds session descriptions to the SDP parser and checks the fields that the client needs to set
 * up its decoders and requests. Most cases go through the parse of a whole description, which
 * picks the codecs and splits the text into media blocks; a few call the parser of one medium
 * directly with its lines. Together they settle how tolerant the parser is of spelling, spacing
 * and order, and what a field holds when its value is absent or unusable.
 */
#include "StreamClient/Sdp/SDP.h"

#include <gmock/gmock.h>

namespace {

// An SPS in Base64 from which the parser must get 1280 x 720.
const std::string kSps720p = "Z0LAH9kAUAW7ARAAAAMAEAAAAwPA8YMkgA==";

TEST(SdpTest, ReadsAWholeDescriptionWithEitherLineEnd) {
    for (const char* lineEnd : {"\r\n", "\n"}) {
        std::string body;
        // Attributes belong to the medium line above them, and those before the first one to the
        // session. The audio parameters are spread over two fmtp lines, which have to be merged.
        for (const char* line :
             {"v=0", "o=- 1 2 IN IP4 127.0.0.1", "s=Stream", "c=IN IP4 0.0.0.0", "t=0 0", "a=control:*",
              "m=video 5004 RTP/AVP 96", "a=rtpmap:96 H264/90000",
              "a=fmtp:96 packetization-mode=1;profile-level-id=42e01f;", "a=control:stream=0", "m=audio 0 RTP/AVP 97",
              "a=rtpmap:97 mpeg4-generic/48000/2", "a=fmtp:97 streamtype=5; profile-level-id=15; mode=AAC-hbr;",
              "a=fmtp:97 config=1190; SizeLength=13; IndexLength=3; IndexDeltaLength=2;"})
            body.append(line).append(lineEnd);
        // The last line has no line end and must still be read, as the control of the audio.
        const SDP sdp = SDP::Parse(body + "a=control:trackID=1");

        EXPECT_EQ(std::tuple(sdp.origin.username, sdp.origin.sessVersion, sdp.origin.unicastAddress, sdp.sessionName,
                             sdp.connectionData.connectionAddress, sdp.timing),
                  std::tuple("-", "2", "127.0.0.1", "Stream", "0.0.0.0", "0 0"));
        EXPECT_THAT(sdp.attributes, testing::ElementsAre("control:*"));
        const auto& video = sdp.h264;
        // The six hexadecimal digits 42e01f are split into three bytes. Without parameter sets the
        // width stays at -1.
        EXPECT_EQ(std::tuple(sdp.videoCodec, video.port, video.packetizationMode, video.profileLevelId.profileIdc,
                             video.profileLevelId.profileIop, video.profileLevelId.levelIdc, video.width,
                             video.control),
                  std::tuple(VideoCodec::H264, 5004, 1, 0x42, 0xE0, 0x1F, -1, "stream=0"));
        const auto& audio = sdp.aac;
        // The audio profile-level-id is decimal, unlike that of the video, while config is
        // hexadecimal text: 1190 becomes the bytes 0x11 and 0x90.
        EXPECT_EQ(std::tuple(sdp.audioCodec, audio.clockRate, audio.streamType, audio.profileLevelId, audio.mode,
                             audio.config[0], audio.config[1], audio.GetChannelCount(), audio.sizeLength,
                             audio.indexLength, audio.indexDeltaLength, audio.control),
                  std::tuple(AudioCodec::AAC, 48000U, 5, 15, "AAC-hbr", 0x11, 0x90, 2, 13, 3, 2, "trackID=1"));
    }
}

TEST(SdpTest, VideoCodecComesFromTheEncodingNames) {
    // Only the whole encoding name in an rtpmap line counts, in either case of letters. "VP8" or
    // "H264" inside an fmtp value must not match, nor may a longer name such as H264-SVC. Of two
    // known names the later one wins here.
    for (const auto& [block, codec] :
         {std::pair("a=rtpmap:96 h264/90000\na=fmtp:96 sprop-parameter-sets=AVP8", VideoCodec::H264),
          {"a=rtpmap:96 H264/90000\na=rtpmap:97 vp8/90000", VideoCodec::VP8},
          {"a=rtpmap: 96 H264/90000", VideoCodec::H264},
          {"a=rtpmap:96 H265/90000\na=fmtp:96 sprop-vps=H264", VideoCodec::None},
          {"a=rtpmap:96 H264-SVC/90000", VideoCodec::None},
          {"", VideoCodec::None}})
        EXPECT_EQ(SDP::Parse(std::string("m=video 0 RTP/AVP 96\n") + block).videoCodec, codec) << block;
}

TEST(SdpTest, FormatParametersAreReadInAnyStyle) {
    // Parameters may be parted by semicolons or spaces, and their names may be in any case of
    // letters.
    const SDP sdp = SDP::Parse("m=audio 0\na=rtpmap: 97 MPEG4-GENERIC/44100/1\n"
                               "a=fmtp: 97 sizelength=13;mode=AAC-hbr;indexlength=3 CONFIG=120856E500\n"
                               "m=video 0\na=rtpmap:96 H264/90000\n"
                               "a=fmtp:96 packetization-mode=1; Sprop-Parameter-Sets=" +
                               kSps720p + ",aMuMsg,aM4G4g== ; profile-level-id=zz\n");
    EXPECT_EQ(std::tuple(sdp.aac.clockRate, sdp.aac.sizeLength, sdp.aac.indexLength, sdp.aac.GetChannelCount()),
              std::tuple(44100U, 13, 3, 1));
    // The sets are split at the first comma, so a second PPS stays in the pps text with its comma.
    // The profile "zz" is not hexadecimal and reads as 0.
    EXPECT_EQ(std::tuple(sdp.h264.spropParameterSets.sps, sdp.h264.spropParameterSets.pps, sdp.h264.width,
                         sdp.h264.height, sdp.h264.profileLevelId.profileIdc),
              std::tuple(kSps720p, "aMuMsg,aM4G4g==", 1280, 720, 0));

    const auto vp8 = SDP::ParseVp8Media("m=video 9", "a=fmtp:96 max-fr=30; max-fs=3600");
    EXPECT_EQ(std::tuple(vp8.port, vp8.maxFr, vp8.maxFs), std::tuple(9, 30, 3600));
}

TEST(SdpTest, UnusableParameterSetsCountAsAbsent) {
    // This SPS is too short to yield a size. The PPS beside it is dropped as well, since it is of
    // no use without its SPS.
    const auto video = SDP::ParseH264Media("m=video", "a=fmtp:96 sprop-parameter-sets=Z0LAH9k=,aMuMsg==");
    EXPECT_EQ(std::tuple(video.spropParameterSets.sps, video.spropParameterSets.pps, video.width),
              std::tuple("", "", -1));
}

TEST(SdpTest, OtherAudioIsTakenOnlyWhereThereIsNoAac) {
    const std::string aac = "m=audio 0\na=rtpmap:97 mpeg4-generic/8000\na=control:aac\n";
    const std::string other = "m=audio 0\na=rtpmap:0 PCMU/8000\na=control:other\n";
    // AAC is chosen whether it comes first or last.
    EXPECT_EQ(SDP::Parse(aac + other).aac.control, "aac");
    EXPECT_EQ(SDP::Parse(other + aac).aac.control, "aac");
    // PCMU alone still fills the audio fields and is given as AAC. The clock rate of 0 is what
    // tells it apart, though its rtpmap says 8000.
    const SDP lone = SDP::Parse(other);
    EXPECT_EQ(std::tuple(lone.audioCodec, lone.aac.clockRate), std::tuple(AudioCodec::AAC, 0U));
}

} // namespace
