#pragma once

#include "Platform/Transform.h"
#include "StreamCommon/Log.h"

#include <chrono>

// Steps that every runner with a transform takes. Each logs its failure in the caller's name.

/// How long a runner waits for input before it looks around; a stop request ends the wait sooner.
inline constexpr std::chrono::milliseconds kInputTimeout(1000);

/// Creates a transform, with COM kept usable on the calling thread meanwhile.
ComPtr<IMFTransform> NewTransform(const GUID& clsid, const std::string& creationFailure,
                                  const std::string& interfaceFailure, const Log& log = Log());

/// Sends one message. A failure is logged as "Failed to process <message>" and `suffix`.
bool SendMessage(IMFTransform& transform, MFT_MESSAGE_TYPE message, const std::string& suffix, const Log& log = Log());

/// Locks a sample's bytes as one block.
bool LockSample(const IMFSample& sample, BufferLock& lock, const Log& log = Log());

/// 0 for a sample that has none.
std::int64_t TimeOf(const IMFSample& sample);
