/*
 * Answers queries about the one session there is, number 1, by asking the system first for the
 * login name and then for the owner of the process.
 */
#include "Platform/LoginSessions.h"

#include "Platform/Text.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

std::uint32_t WTSGetActiveConsoleSessionId() {
    return 1;
}

bool WTSQuerySessionInformationW(std::uint32_t sessionId, WTS_INFO_CLASS what, std::wstring* text) {
    if (sessionId != WTSGetActiveConsoleSessionId() || what != WTSUserName)
        return false;
    // Serves both lookups. After `getpwuid_r` the strings of `entry` lie in here, so it must
    // outlive the use of `found`.
    std::vector<char> buffer(16384);
    if (getlogin_r(buffer.data(), buffer.size()) == 0) {
        *text = ToWide(buffer.data());
        return true;
    }
    // A service or a container has no login, only an owner.
    passwd entry{};
    passwd* found = nullptr;
    getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (found)
        *text = ToWide(found->pw_name);
    return found != nullptr;
}
