#pragma once

#include "StreamClient/Rtp/RtpSequenceAssembler.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

/// libFuzzer's entry point.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

inline void Require(bool invariant) {
    if (!invariant)
        std::abort();
}

inline std::string_view AsText(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// Datagrams stand in an input as in RFC 4571: each behind its length in 16 bits.
inline void ForEachDatagram(BitReader& input, const std::function<void(ByteSpan)>& onDatagram) {
    while (input.BitsLeft() >= 16) {
        const std::size_t length = input.ReadUint16();
        onDatagram(input.ReadBytes(std::min(length, input.BitsLeft() / 8)));
    }
}

/// Takes the datagrams through the packet parser and the assembler, which must never go back.
inline void ForEachOrderedPacket(BitReader& input, const std::function<void(const RtpPacket&)>& onPacket) {
    RtpSequenceAssembler assembler(16);
    std::optional<std::uint16_t> previous;
    assembler.onPacketPassed = [&](RtpPacketPtr packet) {
        Require(!previous || packet->followsRestart || packet->LostSince(*previous) >= 0);
        previous = packet->sequenceNumber;
        onPacket(*packet);
    };
    ForEachDatagram(input, [&](ByteSpan datagram) {
        RtpPacketPtr packet = RtpPacketPool::Get();
        if (RtpPacket::Parse(datagram, *packet))
            assembler.Process(std::move(packet));
    });
}
