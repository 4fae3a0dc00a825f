#pragma once

#include "Platform/Attributes.h"

#include <optional>

/// What a video media type says about its pictures.
struct PictureFormat {
    int width = 0;
    int height = 0;
    bool bt709 = false;
    bool fullRange = false;

    /// BT.601 and limited range where the type is silent; nothing unless both sides are 1 to `maxSide` pixels.
    static std::optional<PictureFormat> From(const IMFMediaType& type, std::uint32_t maxSide = kMaxYuvSide);
    void Describe(IMFMediaType& type) const;

    int ChromaWidth() const { return (width + 1) / 2; }
    int ChromaHeight() const { return (height + 1) / 2; }
    std::size_t LumaSize() const { return static_cast<std::size_t>(width) * height; }
    std::size_t ChromaSize() const { return static_cast<std::size_t>(ChromaWidth()) * ChromaHeight(); }
    /// The bytes of an NV12 or I420 picture without padding.
    std::uint32_t YuvSize() const { return static_cast<std::uint32_t>(LumaSize() + 2 * ChromaSize()); }

    bool operator==(const PictureFormat&) const = default;

    /// Beyond what any codec here can describe, and as far as libyuv's scaler goes.
    static constexpr std::uint32_t kMaxYuvSide = 32768;
};
