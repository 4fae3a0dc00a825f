/*
 * Keeps a global table of variables, keyed by their full "${var:name}" spelling, and replaces them
 * in settings; the user name comes from the console's login session.
 */
#include "EtwLogging/LoggerVariables.h"

#include "EtwLogging/LoggerStrings.h"
#include "Platform/LoginSessions.h"

#include <map>

namespace ZoziruZodiveZUD {

namespace {

std::map<std::string, std::string> Variables;

} // namespace

void DefineVariables(const std::vector<std::pair<std::string, std::string>>& definitions) {
    const std::string userName = WideToUtf8(GetConsoleUserName());
    for (auto [name, value] : definitions) {
        ReplaceFirst(value, UserNameToken, userName);
        Variables["${var:" + name + "}"] = value;
    }
    // Set last, so a definition named "username" cannot override the console user.
    Variables[UserNameToken] = userName;
}

void ExpandVariables(std::string& text) {
    // A value may itself hold a variable that sorts later: that one is expanded when its turn
    // comes.
    for (const auto& [key, value] : Variables)
        ReplaceFirst(text, key, value);
}

std::wstring GetSessionUserName(std::uint32_t sessionId) {
    std::wstring name;
    return WTSQuerySessionInformationW(sessionId, WTSUserName, &name) ? name : std::wstring();
}

std::wstring GetConsoleUserName() {
    return GetSessionUserName(WTSGetActiveConsoleSessionId());
}

} // namespace ZoziruZodiveZUD
