// Input: the loss strategy, then datagrams.

#include "StreamClient/Video/Vp8RtpParser.h"
#include "fuzz/Fuzzing.h"

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BitReader input({data, size});
    Vp8RtpParser parser;
    parser.packetLossStrategy = PacketLossStrategy{input.ReadUint8()};
    ForEachOrderedPacket(input, [&](const RtpPacket& packet) {
        parser.Add(packet);
        // Asked after each packet, so a finished frame must bear the timestamp of the packet just
        // added. One input byte went to the strategy, which keeps the frame below size.
        if (const auto frame = parser.TakeReadyFrame())
            Require(!frame->data.empty() && frame->data.size() < size && frame->timestamp == packet.timestamp);
    });
    return 0;
}
