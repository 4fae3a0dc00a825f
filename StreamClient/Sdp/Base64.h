#pragma once

#include "StreamCommon/BitReader.h"

#include <string>
#include <string_view>
#include <vector>

/// RFC 4648, section 4. Stops at the first character outside the alphabet, so padding is optional.
std::vector<std::uint8_t> Base64Decode(std::string_view text);
std::string Base64Encode(ByteSpan bytes);
