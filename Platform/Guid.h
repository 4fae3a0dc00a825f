/*
 * Holds a 128-bit identifier as plain comparable fields and builds one from its text at compile
 * time, so a constant costs no parsing at run time.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    bool operator==(const GUID&) const = default;
};

/// Reads the form 00000000-0000-0000-C000-000000000046, in upper case.
consteval GUID ParseGuid(std::string_view text) {
    const auto hex = [text](std::size_t start, std::size_t digits) {
        std::uint32_t value = 0;
        for (const char digit : text.substr(start, digits))
            value = value * 16 + static_cast<std::uint32_t>(digit <= '9' ? digit - '0' : digit - 'A' + 10);
        return value;
    };
    GUID guid{hex(0, 8), static_cast<std::uint16_t>(hex(9, 4)), static_cast<std::uint16_t>(hex(14, 4))};
    // The first two bytes stand at 19 and 21; the dash at 23 shifts the others by one, so i = 2
    // reads at 24 and i = 7 at 34.
    for (std::size_t i = 0; i < guid.Data4.size(); ++i)
        guid.Data4[i] = static_cast<std::uint8_t>(hex((i < 2 ? 19 : 20) + 2 * i, 2));
    return guid;
}
