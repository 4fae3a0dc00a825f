#pragma once

#include "tests/support/Packets.h"

/// A description with one medium, and that medium's packets.
struct RtpStream {
    std::string description;
    TestPackets packets;

    /// Takes the parameter sets out of the description.
    RtpStream WithoutSprop() const;
};

/// One track from a real encoder, in a Matroska file. The `ffmpeg` program makes it and is the reference for it.
class Clip {
public:
    /// Moving test pictures at 30 a second, unless `options` brings its own filter. `options` follow the encoder's.
    static Clip H264(const std::string& options = "", int pictures = 30, const std::string& size = "320x240");
    static Clip Vp8(const std::string& options = "", int pictures = 30, const std::string& size = "320x240");
    /// `source` is one of ffmpeg's sound filters.
    static Clip Aac(const std::string& source, const std::string& options = "");

    explicit Clip(std::filesystem::path file) : file(std::move(file)) {}
    const std::filesystem::path& File() const { return file; }

    RtpStream PackedByFfmpeg(const std::string& options = "-packetsize 1200") const;
    /// `payloader` is an element with its properties. The description is FFmpeg's.
    RtpStream PackedByGStreamer(const std::string& payloader) const;

    /// The compressed frames, H.264 in Annex B form.
    std::vector<Bytes> Frames(const std::string& options = "") const;
    /// As ffmpeg decodes them, in a pixel format of 3 bytes or, for "nv12", 1.5.
    std::vector<Bytes> Pictures(int width, int height, const std::string& pixelFormat = "bgr24") const;
    std::vector<std::int16_t> Pcm(const std::string& options = "") const;

private:
    std::string Ffmpeg(const std::string& output) const;

    std::filesystem::path file;
};

/// The largest difference between two runs of numbers; huge if their lengths differ.
template <class Range>
int MaxDifference(const Range& left, const Range& right) {
    if (left.size() != right.size())
        return 1 << 30;
    int largest = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        largest = std::max(largest, std::abs(left[i] - right[i]));
    return largest;
}

void AppendPcm(std::vector<std::int16_t>& pcm, ByteSpan bytes);
