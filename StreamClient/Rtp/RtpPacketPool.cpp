/*
 * Recycles packet records through two lists under one mutex: `idle` nodes hold a record, `vacant`
 * nodes are empty. There is one vacant node for each record that is out, and any of them will do
 * for any record that comes back.
 */
#include "StreamClient/Rtp/RtpPacketPool.h"

#include "Platform/Immortal.h"
#include "StreamCommon/Log.h"

#include <list>
#include <mutex>

namespace {

/// A list node stays with the pool while its record is out, so neither taking nor returning allocates.
struct Pool {
    std::mutex mutex;
    std::list<std::unique_ptr<RtpPacket>> idle;
    std::list<std::unique_ptr<RtpPacket>> vacant;
};

} // namespace

RtpPacketPtr RtpPacketPool::Get() {
    auto& pool = Immortal<Pool>();
    const std::scoped_lock lock(pool.mutex);
    if (pool.idle.empty()) {
        Log().Debug("Creating new packet");
        pool.idle.push_back(std::make_unique<RtpPacket>());
    }
    // The node moves first and gives up its record afterwards, which leaves it empty in `vacant`.
    pool.vacant.splice(pool.vacant.begin(), pool.idle, pool.idle.begin());
    return Pointer(pool.vacant.front().release());
}

void RtpPacketPool::Return(RtpPacket* packet) {
    // Done before locking, as the packet still belongs to this thread alone.
    packet->Reset();
    auto& pool = Immortal<Pool>();
    const std::scoped_lock lock(pool.mutex);
    pool.vacant.front().reset(packet);
    // Returned records go to the end while `Get` takes from the front, so they are reused in turn.
    pool.idle.splice(pool.idle.end(), pool.vacant, pool.vacant.begin());
}

void RtpPacketPool::Discard(Pointer packet) {
    auto& pool = Immortal<Pool>();
    const std::scoped_lock lock(pool.mutex);
    // `release` keeps the `Returner` from running. The record is freed with its node, which keeps
    // the vacant nodes equal to the records still out; `packet` must therefore hold a record from
    // `Get`.
    pool.vacant.front().reset(packet.release());
    pool.vacant.pop_front();
}

void RtpPacketPool::Clear() {
    auto& pool = Immortal<Pool>();
    const std::scoped_lock lock(pool.mutex);
    const int count = static_cast<int>(pool.idle.size());
    Log().Debug("Clearing pool. Final size = %i", count);
    // Vacant nodes stay, since records that are out still need them for their return.
    pool.idle.clear();
    Log().Debug("Cleared %i packets", count);
}
