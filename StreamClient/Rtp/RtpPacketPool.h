#pragma once

#include "StreamCommon/RtpPacket.h"

#include <memory>

/// The packet records that are not in use, shared by every stream of the process, so that receiving allocates
/// nothing once the pool is warm. Any thread may call it.
class RtpPacketPool {
public:
    struct Returner {
        void operator()(RtpPacket* packet) const { Return(packet); }
    };
    /// Gives its packet back to the pool.
    using Pointer = std::unique_ptr<RtpPacket, Returner>;

    RtpPacketPool() = delete;

    /// The record that has been idle longest, or a new one.
    static Pointer Get();
    /// Frees a record in place of giving it back.
    static void Discard(Pointer packet);
    /// Frees the idle records.
    static void Clear();

private:
    static void Return(RtpPacket* packet);
};

using RtpPacketPtr = RtpPacketPool::Pointer;
