/*
 * Translates log levels and application kinds between names and numbers through constant maps. The
 * reverse maps are computed from the forward ones, so the two cannot disagree.
 */
#include "EtwLogging/LoggerNames.h"

#include "EtwLogging/LoggerStrings.h"

#include <stdexcept>

namespace ZoziruZodiveZUD {

namespace {

std::map<int, std::wstring> Inverted(const std::map<std::wstring, int>& table) {
    std::map<int, std::wstring> inverted;
    // If two names shared a number, the one later in the map's order would win.
    for (const auto& [name, number] : table)
        inverted[number] = name;
    return inverted;
}

} // namespace

const std::map<std::wstring, int> LevelByName{{L"Debug", 0}, {L"Info", 1}, {L"Warn", 2}, {L"Error", 3}};
// Must stay below LevelByName: these globals are initialized from top to bottom.
const std::map<int, std::wstring> NameByLevel = Inverted(LevelByName);
const std::map<std::wstring, int> AppKindByName{{L"App", 0}, {L"Service", 1}, {L"Backgroundtask", 2}};
const std::map<int, std::wstring> NameByAppKind = Inverted(AppKindByName);

std::wstring LevelToName(int level) {
    if (!NameByLevel.contains(level))
        throw std::out_of_range("There is no log level " + std::to_string(level) + ".");
    return NameByLevel.at(level);
}

int NameToLevel(const std::wstring& name) {
    if (!LevelByName.contains(name))
        throw std::out_of_range("There is no log level named \"" + WideToUtf8(name) + "\".");
    return LevelByName.at(name);
}

} // namespace ZoziruZodiveZUD
