#include "StreamClient/Video/H264ParameterSets.h"

namespace {

/// Only a sender that keeps repeating its sets gets this far, so the old ones are not missed.
constexpr std::size_t kMaxKeptBytes = 65536;

} // namespace

void H264ParameterSets::Add(ByteSpan unit) {
    if (undelivered.size() + unit.size() > kMaxKeptBytes)
        undelivered.clear();
    if (unit.size() > kMaxKeptBytes)
        return;
    undelivered.insert(undelivered.end(), kStartCode.begin(), kStartCode.end());
    undelivered.insert(undelivered.end(), unit.begin(), unit.end());
}

void H264ParameterSets::OnFrameSent() {
    lastSent.swap(undelivered);
    undelivered.clear();
}
