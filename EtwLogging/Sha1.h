#pragma once

#include <array>
#include <cstdint>
#include <span>

/// SHA-1 (FIPS 180-4). It only derives names here, and is no longer fit for security.
class Sha1 {
public:
    Sha1() { Start(); }

    void Start();
    void AppendByte(std::uint8_t byte);
    void Append(std::span<const std::uint8_t> bytes);
    /// Writes as much of the 20-byte digest as `digest` holds.
    void Finish(std::span<std::uint8_t> digest);

private:
    void ProcessBlock();

    std::array<std::uint32_t, 5> hash{};
    std::array<std::uint32_t, 16> block{};
    std::uint64_t length = 0;
};
