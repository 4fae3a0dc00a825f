#pragma once

#include "StreamCommon/BitReader.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

using Bytes = std::vector<std::uint8_t>;

/// From pairs of hexadecimal digits; blanks are skipped.
Bytes Hex(std::string_view digits);
Bytes operator+(Bytes left, const Bytes& right);

/// Whether `condition` comes true in time. The default is generous, as only a failing test sits it out.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s);

/// Whether a count, sooner or later, stands still for 300 ms.
bool FallsQuiet(const std::function<int()>& count);

/// A folder of this process's own, which goes when the process exits.
const std::filesystem::path& ScratchFolder();
std::filesystem::path NewScratchFile(const std::string& extension);
std::string ReadText(const std::filesystem::path& file);
Bytes ReadBytes(const std::filesystem::path& file);

/// Runs a shell command and gives its stdout. Throws if it fails.
std::string RunCommand(const std::string& command);

/// What this process holds, for finding leaks.
struct ProcessUsage {
    std::ptrdiff_t threads;
    std::ptrdiff_t descriptors;
    std::size_t heapBytes;

    static ProcessUsage Now();
};
