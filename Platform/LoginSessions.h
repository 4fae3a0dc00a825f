#pragma once

#include <cstdint>
#include <string>

// This platform knows one session: that of the user who is logged in to the process.

enum WTS_INFO_CLASS : std::uint8_t { WTSUserName = 5 };

std::uint32_t WTSGetActiveConsoleSessionId();
/// False for any other session, and when the user has no name.
bool WTSQuerySessionInformationW(std::uint32_t sessionId, WTS_INFO_CLASS what, std::wstring* text);
