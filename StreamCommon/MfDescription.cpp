/*
 * Turns Media Foundation media types into single lines of log text. DescribeMediaType walks a
 * type's attributes by index, and ValueText renders each one according to its stored value type.
 * PrintOutputAvailableTypes logs such a line for each type a transform offers. Names come from a
 * table built at compile time, with a GUID's registry form as the fallback. Among the helpers an
 * empty optional means that a read failed and ends the line, whereas text such as "<BLOB>" is a
 * normal result.
 */
#include "StreamCommon/MfDescription.h"

#include "Platform/Text.h"
#include "StreamCommon/Log.h"

#include <algorithm>

namespace {

struct NamedGuid {
    GUID guid;
    const char* name;
};

// The macro turns each line of the included list into a GUID paired with its own identifier as
// text, so an entry added there gets its name here without further work.
constexpr auto kNames = std::to_array<NamedGuid>({
#define MEDIA_TYPE_GUID(name, value) {name, #name},
#include "Platform/MediaTypeGuids.inc"
#undef MEDIA_TYPE_GUID
});

using Text = std::optional<std::string>;

Text GuidText(const GUID& guid) {
    if (const char* name = MfUtils::GetGuidName(guid))
        return name;
    std::u16string registryForm;
    return StringFromCLSID(guid, &registryForm) == S_OK ? Text(ToUtf8(registryForm)) : std::nullopt;
}

// These three keys keep two 32-bit numbers in one value, the first in the high half: a frame size
// of 0x0000078000000438 gives "W:1920 H: 1080". Other 64-bit values are printed as one decimal
// number.
std::string PackedText(const GUID& key, std::uint64_t value) {
    if (key == MF_MT_FRAME_SIZE)
        return StringFormat("W:%u H: %u", Hi32(value), Lo32(value));
    if (key == MF_MT_FRAME_RATE)
        return StringFormat("%u/%u", Hi32(value), Lo32(value));
    if (key == MF_MT_PIXEL_ASPECT_RATIO)
        return StringFormat("%u:%u", Hi32(value), Lo32(value));
    return std::to_string(value);
}

Text StringText(const IMFMediaType& type, const GUID& key) {
    std::array<char16_t, 200> buffer{};
    const HRESULT result = type.GetString(key, buffer);
    // An overlong string still counts as a value, so the attributes after it are described too.
    if (result == E_NOT_SUFFICIENT_BUFFER)
        return "<Too Long>";
    return result == S_OK ? Text(ToUtf8(buffer.data())) : std::nullopt;
}

Text ValueText(const IMFMediaType& type, const GUID& key, MF_ATTRIBUTE_TYPE valueType) {
    std::uint32_t narrow = 0;
    std::uint64_t wide = 0;
    double real = 0;
    GUID guid;
    switch (valueType) {
    case MF_ATTRIBUTE_UINT32:
        return type.GetUINT32(key, &narrow) == S_OK ? Text(std::to_string(narrow)) : std::nullopt;
    case MF_ATTRIBUTE_UINT64:
        return type.GetUINT64(key, &wide) == S_OK ? Text(PackedText(key, wide)) : std::nullopt;
    case MF_ATTRIBUTE_DOUBLE:
        return type.GetDouble(key, &real) == S_OK ? Text(StringFormat("%f", real)) : std::nullopt;
    case MF_ATTRIBUTE_GUID:
        return type.GetGUID(key, &guid) == S_OK ? GuidText(guid) : std::nullopt;
    case MF_ATTRIBUTE_STRING:
        return StringText(type, key);
    case MF_ATTRIBUTE_BLOB:
        return "<BLOB>";
    case MF_ATTRIBUTE_IUNKNOWN:
        return "<UNK>";
    }
    // Reached for a value type outside the cases. The empty text is still a value, so the line
    // continues with "=, ".
    return "";
}

} // namespace

namespace MfUtils {

// Searches the table linearly. The result points to a string literal, so callers may keep it and
// must not free it.
const char* GetGuidName(const GUID& guid) {
    const auto* entry = std::ranges::find(kNames, guid, &NamedGuid::guid);
    return entry == kNames.end() ? nullptr : entry->name;
}

std::string DescribeMediaType(const IMFMediaType* type) {
    GUID majorType;
    if (!type || type->GetMajorType(&majorType) != S_OK)
        return {};
    const char* majorName = GetGuidName(majorType);
    std::string text = std::string(majorName ? majorName : "Other") + ": ";

    std::uint32_t count = 0;
    if (type->GetCount(&count) != S_OK)
        return text;
    for (std::uint32_t index = 0; index < count; ++index) {
        GUID key;
        MF_ATTRIBUTE_TYPE valueType{};
        if (type->GetItemByIndex(index, &key) != S_OK || type->GetItemType(key, &valueType) != S_OK)
            break;
        const Text name = GuidText(key);
        if (!name)
            break;
        // Added before the value is read, so a failed read leaves the line ending in the
        // attribute's name and "=".
        text += *name + "=";
        const Text value = ValueText(*type, key, valueType);
        if (!value)
            break;
        text += *value + ", ";
    }
    return text;
}

bool PrintOutputAvailableTypes(IMFTransform* transform) {
    if (!transform) {
        Log().Error("Invalid IMFTransform");
        return false;
    }
    Log().Debug("\nAvailable output media types:");
    ComPtr<IMFMediaType> type;
    // The first result other than S_OK ends the loop, be it the end of the list or an error; the
    // function returns true either way.
    for (std::uint32_t index = 0; transform->GetOutputAvailableType(index, type.Put()) == S_OK; ++index) {
        Log().Debug("[%d]", index);
        Log().Debug("%s\n", DescribeMediaType(type.get()).c_str());
    }
    return true;
}

} // namespace MfUtils
