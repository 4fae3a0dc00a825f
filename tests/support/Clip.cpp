/*
 * Makes media with the ffmpeg command and takes it apart again for comparison. An encoder run
 * writes a Matroska file, and the later steps start from it: packing to RTP, copying out the
 * compressed frames, or decoding to pictures and samples. The packers write packets to a file with
 * no lengths between them, so a fixed SSRC serves to find where one ends and the next starts.
 */
#include "tests/support/Clip.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

constexpr const char* kFfmpeg = "ffmpeg -nostdin -v error ";

Clip Encode(const std::string& source, const std::string& options) {
    const auto file = NewScratchFile(".mkv");
    RunCommand(kFfmpeg + ("-f lavfi -i '" + source + "' ") + options + " " + file.string());
    return Clip(file);
}

Clip EncodePictures(const std::string& encoder, const std::string& options, int pictures, const std::string& size) {
    // The caller's options come last, where ffmpeg lets them override earlier ones such as `-g
    // 10`.
    return Encode("testsrc2=rate=30:size=" + size,
                  "-frames:v " + std::to_string(pictures) + " -pix_fmt yuv420p -threads 1 -g 10 " + encoder + options);
}

/// Cuts a file of packets back to back, each of which is known by the SSRC that we asked for.
TestPackets CutPackets(const Bytes& bytes) {
    constexpr std::ptrdiff_t kSsrcOffset = 8;
    // This is 1592639710 in hexadecimal, the SSRC that both packers below are given.
    const Bytes ssrc = Hex("5EEDC0DE");
    TestPackets packets;
    for (auto start = bytes.begin(); start != bytes.end();) {
        // The search starts past this packet's own SSRC and finds the next one's, 8 bytes into its
        // packet: a hit at byte 1020 means that the next packet starts at 1012. A payload must not
        // contain these four bytes, or it would be cut there.
        auto end = std::search(start + kSsrcOffset + 1, bytes.end(), ssrc.begin(), ssrc.end());
        if (end != bytes.end())
            end -= kSsrcOffset;
        packets.push_back(TestPacket::FromDatagram({start, end}));
        start = end;
    }
    // Both counters wrap early on, so that every test passes there.
    const std::uint32_t shift = packets.front().timestamp + 10000;
    // The first timestamp becomes 2^32 - 10000, so at 3000 ticks a picture the fifth picture is
    // past the wrap, at 2000.
    for (TestPacket& packet : packets)
        packet.timestamp -= shift;
    // Sixteen packets, 65520 to 65535, come before the wrap to 0.
    Renumber(packets, 65520);
    return packets;
}

} // namespace

RtpStream RtpStream::WithoutSprop() const {
    RtpStream stream = *this;
    // The description must have this entry, as erasing from npos throws. The semicolon behind it
    // stays; without one, everything up to the end goes.
    const std::size_t start = description.find("sprop-parameter-sets");
    stream.description.erase(start, description.find(';', start) - start);
    return stream;
}

Clip Clip::H264(const std::string& options, int pictures, const std::string& size) {
    // Scene cuts add no key frames here, so 30 pictures have them at 0, 10 and 20.
    return EncodePictures("-c:v libx264 -preset veryfast -bf 0 -sc_threshold 0 ", options, pictures, size);
}

Clip Clip::Vp8(const std::string& options, int pictures, const std::string& size) {
    return EncodePictures("-c:v libvpx -deadline realtime -cpu-used 8 -keyint_min 10 -b:v 800k ", options, pictures,
                          size);
}

Clip Clip::Aac(const std::string& source, const std::string& options) {
    // Noise substitution draws random numbers, which no two decoder runs need to agree on.
    return Encode(source, "-t 2 -c:a aac -aac_pns 0 " + options);
}

std::string Clip::Ffmpeg(const std::string& output) const {
    return RunCommand(kFfmpeg + ("-i " + file.string()) + " " + output);
}

RtpStream Clip::PackedByFfmpeg(const std::string& options) const {
    const auto description = NewScratchFile(".sdp");
    const auto packets = NewScratchFile(".rtp");
    // RTCP in the file would upset the cutting, which takes everything for RTP.
    Ffmpeg("-c copy -f rtp -ssrc 1592639710 -rtpflags skip_rtcp " + options + " -sdp_file " + description.string() +
           " " + packets.string());
    return {ReadText(description), CutPackets(ReadBytes(packets))};
}

RtpStream Clip::PackedByGStreamer(const std::string& payloader) const {
    const auto packets = NewScratchFile(".rtp");
    // A buffering filesink of GStreamer 1.22 loses bytes when it is given many small pieces.
    RunCommand("gst-launch-1.0 -q filesrc location=" + file.string() + " ! matroskademux ! " + payloader +
               " ssrc=1592639710 ! filesink buffer-mode=unbuffered location=" + packets.string());
    // FFmpeg packs the same clip once more just for its description.
    return {PackedByFfmpeg().description, CutPackets(ReadBytes(packets))};
}

std::vector<Bytes> Clip::Frames(const std::string& options) const {
    // The data muxer puts frames end to end without their sizes, which framecrc lists in its fifth
    // column. Both runs need the same options to match: sizes 700 and 120 cut out bytes 0 to 699
    // and 700 to 819.
    const std::string data = Ffmpeg("-map 0 -c copy " + options + " -f data -");
    std::istringstream list(Ffmpeg("-c copy " + options + " -f framecrc - | grep -v '^#' | cut -d, -f5"));
    std::vector<Bytes> frames;
    auto start = data.begin();
    for (std::ptrdiff_t size = 0; list >> size; start += size)
        frames.emplace_back(start, start + size);
    return frames;
}

std::vector<Bytes> Clip::Pictures(int width, int height, const std::string& pixelFormat) const {
    const std::string data = Ffmpeg("-vsync passthrough -sws_flags neighbor+accurate_rnd+full_chroma_int -pix_fmt " +
                                    pixelFormat + " -f rawvideo -");
    // For 320x240 this is 230400 bytes in bgr24 and 115200 in nv12. A last picture that is cut
    // short is left out.
    const int size = width * height * 3 / (pixelFormat == "nv12" ? 2 : 1);
    std::vector<Bytes> pictures;
    for (auto start = data.begin(); data.end() - start >= size; start += size)
        pictures.emplace_back(start, start + size);
    return pictures;
}

std::vector<std::int16_t> Clip::Pcm(const std::string& options) const {
    const std::string data = Ffmpeg(options + " -f s16le -");
    std::vector<std::int16_t> pcm;
    AppendPcm(pcm, Bytes(data.begin(), data.end()));
    return pcm;
}

void AppendPcm(std::vector<std::int16_t>& pcm, ByteSpan bytes) {
    const std::size_t before = pcm.size();
    pcm.resize(before + bytes.size() / sizeof(std::int16_t));
    // Copied as bytes, since the span need not be aligned for 16-bit numbers; what the vector held
    // before stays in front.
    std::memcpy(pcm.data() + before, bytes.data(), bytes.size());
}
