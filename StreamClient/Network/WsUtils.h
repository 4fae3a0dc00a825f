#pragma once

#include "Platform/Winsock.h"
#include "StreamCommon/Log.h"

#include <string>

namespace WsUtils {

/// Starts Winsock 2.2. Each success needs its `ShutdownWS`.
bool StartWS();
bool ShutdownWS();

/// The system's text for a socket error, with its closing CR LF; empty when it has none.
std::string GetWSErrorMsg(int errorCode);

/// Logs `message` as an error, followed by the code and the text of a socket error.
void LogSocketError(const char* message, int errorCode = WSAGetLastError(), const Log& log = Log());

} // namespace WsUtils
