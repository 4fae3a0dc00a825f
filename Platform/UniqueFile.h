#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

/// Creates or empties a file that no other program inherits. Null, with `errno` set, on failure.
inline UniqueFile CreateBinaryFile(const std::string& path) {
    return UniqueFile(std::fopen(path.c_str(), "wbe"));
}

/// Buffers nothing, so the file is complete whenever and however the process ends.
template <class Byte>
bool WriteThrough(std::FILE& file, std::span<Byte> bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size_bytes(), &file) == bytes.size_bytes() && std::fflush(&file) == 0;
}
