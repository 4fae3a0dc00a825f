// Input: the size of the pieces in which the bytes arrive, less one, then the bytes of a connection.

#include "StreamClient/Rtsp/RtspPaths.h"
#include "StreamClient/Rtsp/RtspReplyFramer.h"
#include "StreamClient/Rtsp/RtspResponseMessage.h"
#include "fuzz/Fuzzing.h"

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BitReader input({data, size});
    const std::size_t pieceSize = input.ReadUint8() + 1;
    RtspReplyFramer framer;
    while (input.BitsLeft() > 0 && !framer.IsOverflowing()) {
        framer.Append(AsText(input.ReadBytes(std::min(pieceSize, input.BitsLeft() / 8))));
        while (const auto text = framer.TakeReply()) {
            RtspResponseMessage::PeekCSeq(*text);
            const RtspResponseMessage reply = RtspResponseMessage::Parse(*text);
            // These go back into requests, where a line end would start a header of the server's choosing.
            const std::string echoed = reply.session + RtspPaths(reply.contentBase).Track(reply.contentType);
            Require(echoed.find_first_of("\r\n ") == std::string::npos);
        }
    }
    return 0;
}
