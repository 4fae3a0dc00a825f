/*
 * Gives the tests their bytes, waiting, scratch files, commands and leak figures. Files and
 * commands work together: a test names a new scratch file, has a command write it and reads it
 * back whole, and the folder is deleted at exit. Waiting is done by polling, on which the check
 * for a quiet count builds too.
 */
#include "tests/support/Basics.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

// The sanitizers bring their own allocator, of which `mallinfo2` knows nothing.
extern "C" [[gnu::weak]] std::size_t __sanitizer_get_current_allocated_bytes(); // NOLINT(bugprone-reserved-identifier)

namespace fs = std::filesystem;

// An odd last digit makes a byte of its own: "ABC" gives AB and 0C.
Bytes Hex(std::string_view digits) {
    std::string packed(digits);
    std::erase(packed, ' ');
    Bytes bytes;
    for (std::size_t i = 0; i < packed.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(packed.substr(i, 2), nullptr, 16)));
    return bytes;
}

Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock, so even a limit of zero gives it one chance.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The inner wait takes a fresh count and looks for a change within 300 ms. A change begins a new
// round, until the outer limit of 30 s.
bool FallsQuiet(const std::function<int()>& count) {
    return WaitFor([&] { return !WaitFor([&, before = count()] { return count() != before; }, 300ms); });
}

const fs::path& ScratchFolder() {
    static const struct Folder {
        // mkdtemp fills in the X's in place and returns that buffer, which the path copies before
        // the temporary string is gone.
        fs::path path = mkdtemp((fs::temp_directory_path() / "streamclient-XXXXXX").string().data());
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

fs::path NewScratchFile(const std::string& extension) {
    static std::atomic<int> count = 0;
    return ScratchFolder() / (std::to_string(++count) + extension);
}

std::string ReadText(const fs::path& file) {
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

Bytes ReadBytes(const fs::path& file) {
    const std::string text = ReadText(file);
    return {text.begin(), text.end()};
}

std::string RunCommand(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "re");
    std::string output;
    std::array<char, 65536> buffer{};
    while (pipe && !std::feof(pipe) && !std::ferror(pipe))
        output.append(buffer.data(), std::fread(buffer.data(), 1, buffer.size(), pipe));
    // pclose gives the shell's exit status; if that is not 0, the output gathered so far is
    // dropped.
    if (!pipe || pclose(pipe) != 0)
        throw std::runtime_error("Failed: " + command);
    return output;
}

ProcessUsage ProcessUsage::Now() {
    // The open iterator is itself a descriptor while /proc/self/fd is counted. This holds for
    // every reading, so differences are unaffected.
    const auto entries = [](const char* folder) { return std::distance(fs::directory_iterator(folder), {}); };
    // The weak symbol is null without a sanitizer. `hblkhd` adds the blocks that malloc maps
    // directly, which `uordblks` leaves out.
    const std::size_t heap = __sanitizer_get_current_allocated_bytes ? __sanitizer_get_current_allocated_bytes()
                                                                     : mallinfo2().uordblks + mallinfo2().hblkhd;
    return {entries("/proc/self/task"), entries("/proc/self/fd"), heap};
}
