// Input: the codec and the loss strategy, the output width and height less one, a byte each, then datagrams. They go
// all the way through the decoders and the video processor, and no runner may end or hang over them.

#include "StreamCommon/PictureSize.h"
#include "fuzz/Fuzzing.h"
#include "tests/support/PipelineDriver.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace {

constexpr std::array kDescriptions{
    "m=video 0\na=rtpmap:96 H264/90000",
    "m=video 0\na=rtpmap:96 VP8/90000",
    "m=audio 0\na=rtpmap:96 mpeg4-generic/48000\na=fmtp:96 config=1190;sizelength=13;indexlength=3;indexdeltalength=3",
};

/// A huge picture within the limit is legal, and an input full of them takes a minute. One beyond it costs nothing.
bool MayAnnounceHugeVp8Picture(ByteSpan input) {
    constexpr std::string_view kKeyFrameCode = "\x9D\x01\x2A"; // Then the width and the height, little-endian.
    const auto sideAt = [input](std::size_t at) { return (input[at] | input[at + 1] << 8) & 0x3FFF; };
    const std::string_view text = AsText(input);
    for (auto at = text.find(kKeyFrameCode); at != std::string_view::npos && at + 7 <= text.size();
         at = text.find(kKeyFrameCode, at + 1)) {
        const int width = sideAt(at + 3);
        const int height = sideAt(at + 5);
        if (IsAllowedSize(width, height) && width * height > 1 << 22)
            return true;
    }
    return false;
}

} // namespace

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (MayAnnounceHugeVp8Picture({data, size}))
        return -1;
    av_max_alloc(8 << 20); // The same for H.264.

    BitReader input({data, size});
    const std::uint8_t choice = input.ReadUint8();
    const int width = input.ReadUint8() + 1;
    const int height = input.ReadUint8() + 1;
    PipelineDriver driver(kDescriptions[choice % 3], width, height);
    driver.keepsFrames = false;
    if (choice % 3 != 2)
        driver.Video().SetPacketLossStrategy(PacketLossStrategy{choice / 3 % 2});
    ForEachDatagram(input, [&driver](ByteSpan datagram) { driver.Feed(datagram); });
    driver.Settle();
    return 0;
}
