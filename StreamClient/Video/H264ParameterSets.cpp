#include "StreamClient/Video/H264ParameterSets.h"

#include <algorithm>

namespace {

/// Only a sender that keeps repeating its sets gets this far, so the old ones are not missed.
constexpr std::size_t kMaxKeptBytes = 65536;
constexpr int kSlicesToEarnTrust = 8;

void Append(std::vector<std::uint8_t>& sets, ByteSpan unit) {
    if (sets.size() + unit.size() > kMaxKeptBytes)
        sets.clear();
    if (unit.size() > kMaxKeptBytes)
        return;
    sets.insert(sets.end(), kStartCode.begin(), kStartCode.end());
    sets.insert(sets.end(), unit.begin(), unit.end());
}

} // namespace

void H264ParameterSets::Add(ByteSpan unit) {
    Append(undelivered, unit);
    const bool isSps = NalTypeOf(unit.front()) == NalType::Sps;
    if (!isSps && openGroup.empty())
        return;
    Append(openGroup, unit);
    if (!isSps) {
        latestGroup = openGroup;
        slicesUntilTrusted = kSlicesToEarnTrust;
    }
}

void H264ParameterSets::OnFrameSent() {
    lastSent.swap(undelivered);
    undelivered.clear();
}

void H264ParameterSets::OnGarbage() {
    sawGarbage = true;
    openGroup.clear();
    latestGroup = trustedGroup;
}

void H264ParameterSets::OnSlice() {
    openGroup.clear();
    if (slicesUntilTrusted == 1)
        TrustLatestGroup();
    slicesUntilTrusted = std::max(slicesUntilTrusted - 1, 0);
}

void H264ParameterSets::TrustLatestGroup() {
    openGroup.clear();
    trustedGroup = latestGroup;
}

ByteSpan H264ParameterSets::Refresher() const {
    return sawGarbage ? ByteSpan(latestGroup) : ByteSpan();
}
