#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)

/// Variables, written "${var:name}", in settings such as a log file's path. All text is UTF-8. Nothing here may run
/// beside a `DefineVariables` on another thread.
namespace ZoziruZodiveZUD {

inline constexpr const char* UserNameToken = "${var:username}";

/// Adds or replaces (name, value) pairs, and always defines "username" as the console user. The first
/// `UserNameToken` in a value is expanded at once.
void DefineVariables(const std::vector<std::pair<std::string, std::string>>& definitions);
/// Replaces the first occurrence of each variable, going through their names in ascending order.
void ExpandVariables(std::string& text);

// Empty when the name cannot be had.
std::wstring GetSessionUserName(std::uint32_t sessionId);
std::wstring GetConsoleUserName();

} // namespace ZoziruZodiveZUD

#pragma GCC visibility pop
