#pragma once

#include "Platform/Transform.h"

#include <vector>

inline constexpr std::uint32_t MF_VERSION = 0x20070;
inline constexpr std::uint32_t MFSTARTUP_FULL = 0;

/// Counts per process: each successful start needs its `MFShutdown`.
extern "C" HRESULT MFStartup(std::uint32_t version, std::uint32_t flags);
HRESULT MFShutdown();

inline constexpr std::uint32_t MFT_ENUM_FLAG_SYNCMFT = 0x1;
inline constexpr std::uint32_t MFT_ENUM_FLAG_HARDWARE = 0x4;
inline constexpr std::uint32_t MFT_ENUM_FLAG_ALL = 0x3F;
inline constexpr std::uint32_t MFT_ENUM_FLAG_SORTANDFILTER = 0x40;

struct MFT_REGISTER_TYPE_INFO {
    GUID guidMajorType;
    GUID guidSubtype;

    bool operator==(const MFT_REGISTER_TYPE_INFO&) const = default;
};

/// Lists the transforms of a category; a null type matches any. There are two decoders, both in software.
HRESULT MFTEnumEx(const GUID& category, std::uint32_t flags, const MFT_REGISTER_TYPE_INFO* inputType,
                  const MFT_REGISTER_TYPE_INFO* outputType, std::vector<ComPtr<IMFActivate>>* found);

/// Media Foundation's share of `CoCreateInstance`.
HRESULT CreateTransform(const GUID& clsid, IUnknown** object);
