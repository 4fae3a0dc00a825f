#pragma once

#include <cstdint>

/// The limit for the pictures that are decoded and for those that are delivered. A few bytes can state any size.
inline constexpr int kMaxPictureSide = 8192;

constexpr bool IsAllowedSize(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}
