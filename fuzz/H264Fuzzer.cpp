// Input: a byte of switches, then datagrams.

#include "StreamClient/Media/TransformSteps.h"
#include "StreamClient/Sdp/SpsParser.h"
#include "StreamClient/Video/H264RtpParser.h"
#include "fuzz/Fuzzing.h"

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BitReader input({data, size});
    H264RtpParser parser;
    // The flag is 0 or 1, which are the two strategies.
    parser.packetLossStrategy = PacketLossStrategy{input.ReadFlag()};
    // The parameter sets either come with the packets, where `SpsParser` judges each SPS, or are
    // handed over as text beforehand.
    if (input.ReadFlag())
        parser.spsCallback = [](ByteSpan sps) { return SpsParser::Parse(sps).has_value(); };
    else
        parser.AddParameterSets({"Z0IAHtoLE5A=", "aM44gA=="});
    const bool decoderIsBehind = input.ReadFlag();
    const bool ringIsFull = input.ReadFlag();
    // Four flags have been read, so this fills up the byte and the datagrams begin on a whole one.
    input.Skip(4);

    const auto take = [&] {
        BufferLock lock;
        if (const auto sample = parser.TakeReadySample(); sample && LockSample(*sample, lock)) {
            Require(lock.Bytes().size() < 500000 && std::ranges::equal(lock.Bytes().first(4), kStartCode));
            // Plays a receiver with no room, which gives back each frame it has taken.
            if (ringIsFull)
                parser.OnFrameRefused();
        }
    };
    ForEachOrderedPacket(input, [&](const RtpPacket& packet) {
        parser.FinishFrameBefore(packet);
        // Both steps may complete a frame, so each is followed by its own attempt to take one.
        take();
        parser.Add(packet, decoderIsBehind);
        take();
    });
    return 0;
}
