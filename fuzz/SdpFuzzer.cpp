// Input: a session description. The same bytes are also tried as a parameter set and through Base64.

#include "StreamClient/Sdp/Base64.h"
#include "StreamClient/Sdp/SDP.h"
#include "StreamClient/Sdp/SpsParser.h"
#include "fuzz/Fuzzing.h"

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan input(data, size);
    const SDP sdp = SDP::Parse(AsText(input));
    Require(sdp.h264.spropParameterSets.sps.empty() == (sdp.h264.width == -1));
    Require((sdp.h264.control + sdp.vp8.control + sdp.aac.control).find_first_of("\r\n ") == std::string::npos);

    if (const auto picture = SpsParser::Parse(input))
        Require(picture->width > 0 && picture->width <= 8192 && picture->height > 0 && picture->height <= 8192);
    SpsParser::HasBrokenScalingLists(input);
    Require(std::ranges::equal(Base64Decode(Base64Encode(input)), input));
    return 0;
}
