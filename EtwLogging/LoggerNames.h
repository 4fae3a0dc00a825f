#pragma once

#include <map>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

/// The vocabulary of the logging library. Names are compared exactly, case included.
namespace ZoziruZodiveZUD {

extern const std::map<std::wstring, int> LevelByName;
extern const std::map<int, std::wstring> NameByLevel;
extern const std::map<std::wstring, int> AppKindByName;
extern const std::map<int, std::wstring> NameByAppKind;

// Both throw `std::out_of_range` for what is not in the tables.
std::wstring LevelToName(int level);
int NameToLevel(const std::wstring& name);

// For the layouts and paths of log targets.
inline constexpr std::wstring_view kExceptionLabel = L"Exception:";
inline constexpr std::wstring_view kFieldSeparator = L"|";
inline constexpr std::wstring_view kBlank = L" ";
inline constexpr std::wstring_view kColon = L":";
inline constexpr std::wstring_view kOpeningBracket = L"(";
inline constexpr std::wstring_view kClosingBracket = L")";
inline constexpr std::wstring_view kPathSeparator = L"\\";
inline constexpr std::wstring_view kLogsFolder = L"\\Logs";
inline constexpr std::wstring_view kLogExtension = L".log";

} // namespace ZoziruZodiveZUD

#pragma GCC visibility pop
