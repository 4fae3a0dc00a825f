#pragma once

#include "Platform/Transform.h"

#include <string>

constexpr std::uint32_t Hi32(std::uint64_t value) {
    return static_cast<std::uint32_t>(value >> 32);
}

constexpr std::uint32_t Lo32(std::uint64_t value) {
    return static_cast<std::uint32_t>(value);
}

namespace MfUtils {

/// The name of a media type's attribute key, major type or subtype; null for any other GUID.
const char* GetGuidName(const GUID& guid);

/// One line for the log: the major type, then every attribute. A read that fails ends the text there.
std::string DescribeMediaType(const IMFMediaType* type);

/// Logs every output type that a transform offers.
bool PrintOutputAvailableTypes(IMFTransform* transform);

} // namespace MfUtils
