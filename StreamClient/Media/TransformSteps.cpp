/*
 * Wraps the COM and Media Foundation calls that runners share, turning each `HRESULT` into a plain
 * result and a log line. The steps hold no state between calls.
 */
#include "StreamClient/Media/TransformSteps.h"

namespace {

// The names lack their prefix because they are put into log lines; a message without a case gives
// an empty string.
const char* NameOf(MFT_MESSAGE_TYPE message) {
    // clang-format off
    switch (message) {
    case MFT_MESSAGE_COMMAND_FLUSH: return "FLUSH";
    case MFT_MESSAGE_SET_D3D_MANAGER: return "SET_D3D_MANAGER";
    case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING: return "BEGIN_STREAMING";
    case MFT_MESSAGE_NOTIFY_END_STREAMING: return "END_STREAMING";
    case MFT_MESSAGE_NOTIFY_END_OF_STREAM: return "END_OF_STREAM";
    case MFT_MESSAGE_NOTIFY_START_OF_STREAM: return "START_OF_STREAM";
    }
    // clang-format on
    return "";
}

} // namespace

ComPtr<IMFTransform> NewTransform(const GUID& clsid, const std::string& creationFailure,
                                  const std::string& interfaceFailure, const Log& log) {
    // Declared before the pointers, so that it is destroyed after them and they are released while
    // COM is still usable.
    const ComScope com;
    ComPtr<IUnknown> object;
    ComPtr<IMFTransform> transform;
    // Asking for `IUnknown` first lets the log tell a decoder that cannot be created from one that
    // lacks the interface. `object` is used only if the creation succeeded.
    if (Failed(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.Put()),
               creationFailure.c_str(), log) ||
        Failed(object->QueryInterface(IID_IMFTransform, transform.Put()), interfaceFailure.c_str(), log))
        return nullptr;
    return transform;
}

bool SendMessage(IMFTransform& transform, MFT_MESSAGE_TYPE message, const std::string& suffix, const Log& log) {
    // A failed flush with the suffix " command" reads "Failed to process FLUSH command".
    return !log.Failed(transform.ProcessMessage(message, nullptr), "Failed to process %s%s", NameOf(message),
                       suffix.c_str());
}

bool LockSample(const IMFSample& sample, BufferLock& lock, const Log& log) {
    ComPtr<IMFMediaBuffer> buffer;
    // If the merge into one buffer fails, there is nothing to lock and the second call is skipped.
    return !Failed(sample.ConvertToContiguousBuffer(buffer.Put()), "ConvertToContiguousBuffer failed.", log) &&
           !Failed(lock.Lock(buffer.get()), "Failed to lock2d sample buffer.", log);
}

std::int64_t TimeOf(const IMFSample& sample) {
    std::int64_t time = 0;
    // The result is ignored on purpose: without a time stamp `time` keeps its 0, which a caller
    // cannot tell from a real time of 0.
    sample.GetSampleTime(&time);
    return time;
}
