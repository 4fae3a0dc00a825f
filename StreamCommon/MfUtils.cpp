/*
 * Starts and stops Media Foundation for the process and builds samples around memory buffers.
 * GenerateIMFSample copies bytes into a new buffer and leaves the rest to WrapBuffer, which also
 * serves callers that filled a buffer themselves. A sample is assembled in a local pointer and
 * detached only when complete, so the caller receives sole charge of that reference.
 */
#include "StreamCommon/MfUtils.h"

#include "StreamCommon/Log.h"

#include <algorithm>

namespace MfUtils {

bool StartMF() {
    // Only S_OK passes. A thread that already has COM gets S_FALSE, which is refused here.
    if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE) != S_OK) {
        Log().Error("Failed to initialize COM");
        return false;
    }
    if (MFStartup(MF_VERSION, MFSTARTUP_FULL) != S_OK) {
        Log().Error("Failed to initialize Media Foundation");
        return false;
    }
    return true;
}

bool ShutdownMF() {
    CoUninitialize();
    if (MFShutdown() != S_OK) {
        Log().Error("Failed to shutdown Media Foundation");
        return false;
    }
    return true;
}

HRESULT CreateSingleBufferIMFSample(std::uint32_t size, IMFSample** sample) {
    *sample = nullptr;
    ComPtr<IMFSample> made;
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT result = S_OK;
    if (Failed(result = MFCreateSample(made.Put()), "Failed to create MF sample.") ||
        Failed(result = MFCreateMemoryBuffer(size, buffer.Put()), "Failed to create memory buffer."))
        return result;
    try {
        if (Failed(result = made->AddBuffer(buffer.get()), "Failed to add sample to buffer."))
            return result;
    } catch (const std::exception&) {
        Log().Error("Failed to add buffer. Exception happened.");
        // This code is positive, so callers must compare with S_OK; a test for negative results
        // would miss it.
        return kExceptionResult;
    }
    *sample = made.Detach();
    return S_OK;
}

bool GenerateIMFSample(ByteSpan bytes, std::int64_t sampleTime, IMFSample** sample) {
    const auto length = static_cast<std::uint32_t>(bytes.size());
    ComPtr<IMFMediaBuffer> buffer;
    BufferLock lock;
    if (Failed(MFCreateMemoryBuffer(length, buffer.Put()), "Failed to create memory buffer") ||
        lock.Lock(buffer.get()) != S_OK)
        return false;
    std::ranges::copy(bytes, lock.Space().begin());
    return WrapBuffer(*buffer, length, sampleTime, sample);
}

bool WrapBuffer(IMFMediaBuffer& buffer, std::uint32_t length, std::int64_t sampleTime, IMFSample** sample) {
    ComPtr<IMFSample> made;
    // A new memory buffer reports a current length of zero, so without this call readers would
    // find no data in it. On failure `*sample` is left as it was.
    if (buffer.SetCurrentLength(length) != S_OK || MFCreateSample(made.Put()) != S_OK ||
        made->AddBuffer(&buffer) != S_OK || made->SetSampleTime(sampleTime) != S_OK)
        return false;
    *sample = made.Detach();
    return true;
}

} // namespace MfUtils
