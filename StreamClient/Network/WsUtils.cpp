/*
 * Brackets the use of Winsock and turns its error codes into readable log lines.
 */
#include "StreamClient/Network/WsUtils.h"

#include "Platform/Text.h"

namespace WsUtils {

bool StartWS() {
    constexpr std::uint16_t kVersion = 0x0202;
    // `WSAStartup` returns its error directly, and `WSAGetLastError` cannot be relied on before it
    // succeeds, so the code is passed on explicitly.
    const int error = WSAStartup(kVersion);
    if (error != 0)
        LogSocketError("Failed to start Winsock.", error);
    return error == 0;
}

bool ShutdownWS() {
    if (WSACleanup() == SOCKET_ERROR) {
        // Here the code comes from the default argument, `WSAGetLastError()`.
        LogSocketError("Failed to terminate Winsock.");
        return false;
    }
    return true;
}

std::string GetWSErrorMsg(int errorCode) {
    std::u16string text;
    if (!FormatMessageW(errorCode, &text))
        Log().Error("Failed to get Windows Socket error message; erro code: %d", errorCode);
    return ToUtf8(text);
}

void LogSocketError(const char* message, int errorCode, const Log& log) {
    log.Error("%s Error [%d]: %s", message, errorCode, GetWSErrorMsg(errorCode).c_str());
}

} // namespace WsUtils
