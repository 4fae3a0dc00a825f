// Input: the three lengths of the unit headers, a byte each, then datagrams.

#include "StreamClient/Audio/AacRtpParser.h"
#include "StreamClient/Media/TransformSteps.h"
#include "fuzz/Fuzzing.h"

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BitReader input({data, size});
    AacRtpParser parser(
        {.sizeLength = input.ReadUint8(), .indexLength = input.ReadUint8(), .indexDeltaLength = input.ReadUint8()});
    ForEachOrderedPacket(input, [&](const RtpPacket& packet) {
        ComPtr<IMFSample> sample;
        BufferLock lock;
        // A packet may yield no sample. One that it does yield must hold data, yet less than the
        // whole input.
        if (parser.TryParse(&packet, sample.Put()))
            Require(LockSample(*sample, lock) && !lock.Bytes().empty() && lock.Bytes().size() < size);
    });
    return 0;
}
