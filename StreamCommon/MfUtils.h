#pragma once

#include "Platform/MediaFoundation.h"
#include "StreamCommon/BitReader.h"

namespace MfUtils {

/// Stands for the result of a platform call that threw.
inline constexpr HRESULT kExceptionResult = 0x78;

/// Initialises COM on the calling thread, which must not have it yet, and starts Media Foundation.
bool StartMF();
/// Ends one COM initialisation of the calling thread and one start of Media Foundation.
bool ShutdownMF();

/// A sample with one empty buffer of `size` bytes; null after a failure.
HRESULT CreateSingleBufferIMFSample(std::uint32_t size, IMFSample** sample);
/// A sample with a copy of `bytes`.
bool GenerateIMFSample(ByteSpan bytes, std::int64_t sampleTime, IMFSample** sample);
/// A sample around a buffer whose first `length` bytes have been filled.
bool WrapBuffer(IMFMediaBuffer& buffer, std::uint32_t length, std::int64_t sampleTime, IMFSample** sample);

} // namespace MfUtils
