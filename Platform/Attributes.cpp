/*
 * Implements Media Foundation's attribute stores and media types as a list of keyed, typed values
 * that is searched from front to back. The setters all go through one function that keeps keys
 * unique, and the typed getters through one template that insists on the stored type. Free
 * functions build on these to create stores and to pack two 32-bit numbers, such as a frame's
 * width and height, into one 64-bit attribute.
 */
#include "Platform/Attributes.h"

#include "Platform/MediaGuids.h"

#include <algorithm>

HRESULT IMFAttributes::Set(Item item) {
    // A known key is overwritten in place, type included, so keys stay unique and the other items
    // keep their index.
    if (const auto known = std::ranges::find(items, item.key, &Item::key); known != items.end())
        *known = std::move(item);
    else
        items.push_back(std::move(item));
    return S_OK;
}

// The pointer leads into the vector, so use it before the list next changes.
const IMFAttributes::Item* IMFAttributes::Find(const GUID& key) const {
    const auto item = std::ranges::find(items, key, &Item::key);
    return item == items.end() ? nullptr : &*item;
}

// Types must match exactly: a value stored by SetUINT32 is refused to GetUINT64 with
// MF_E_INVALIDTYPE. On failure `*value` is left as it was.
template <class T>
HRESULT IMFAttributes::Get(const GUID& key, T* value) const {
    const Item* item = Find(key);
    if (!item)
        return MF_E_ATTRIBUTENOTFOUND;
    if (!std::holds_alternative<T>(item->value))
        return MF_E_INVALIDTYPE;
    *value = std::get<T>(item->value);
    return S_OK;
}

HRESULT IMFAttributes::SetUINT32(const GUID& key, std::uint32_t value) {
    return Set({key, MF_ATTRIBUTE_UINT32, value});
}

HRESULT IMFAttributes::SetUINT64(const GUID& key, std::uint64_t value) {
    return Set({key, MF_ATTRIBUTE_UINT64, value});
}

HRESULT IMFAttributes::SetDouble(const GUID& key, double value) {
    return Set({key, MF_ATTRIBUTE_DOUBLE, value});
}

HRESULT IMFAttributes::SetGUID(const GUID& key, const GUID& value) {
    return Set({key, MF_ATTRIBUTE_GUID, value});
}

HRESULT IMFAttributes::SetString(const GUID& key, std::u16string_view value) {
    return Set({key, MF_ATTRIBUTE_STRING, std::u16string(value)});
}

HRESULT IMFAttributes::SetBlob(const GUID& key, std::span<const std::uint8_t> value) {
    return Set({key, MF_ATTRIBUTE_BLOB, std::vector(value.begin(), value.end())});
}

HRESULT IMFAttributes::SetUnknown(const GUID& key, IUnknown* value) {
    return Set({key, MF_ATTRIBUTE_IUNKNOWN, ComPtr<IUnknown>(value)});
}

HRESULT IMFAttributes::GetUINT32(const GUID& key, std::uint32_t* value) const {
    return Get(key, value);
}

HRESULT IMFAttributes::GetUINT64(const GUID& key, std::uint64_t* value) const {
    return Get(key, value);
}

HRESULT IMFAttributes::GetDouble(const GUID& key, double* value) const {
    return Get(key, value);
}

HRESULT IMFAttributes::GetGUID(const GUID& key, GUID* value) const {
    return Get(key, value);
}

HRESULT IMFAttributes::GetString(const GUID& key, std::span<char16_t> buffer) const {
    std::u16string text;
    if (const HRESULT result = Get(key, &text); result != S_OK)
        return result;
    // The terminator needs room too: "abc" takes a buffer of 4 units. A buffer that is too small
    // is left untouched.
    if (text.size() >= buffer.size())
        return E_NOT_SUFFICIENT_BUFFER;
    std::copy_n(text.c_str(), text.size() + 1, buffer.begin());
    return S_OK;
}

HRESULT IMFAttributes::GetAllocatedString(const GUID& key, std::u16string* value) const {
    return Get(key, value);
}

HRESULT IMFAttributes::GetAllocatedBlob(const GUID& key, std::vector<std::uint8_t>* value) const {
    return Get(key, value);
}

HRESULT IMFAttributes::GetCount(std::uint32_t* count) const {
    *count = static_cast<std::uint32_t>(items.size());
    return S_OK;
}

HRESULT IMFAttributes::GetItemByIndex(std::uint32_t index, GUID* key) const {
    // Indexes follow the order in which the keys were first set, and run from 0 to one below
    // GetCount's result.
    if (index >= items.size())
        return E_INVALIDARG;
    *key = items[index].key;
    return S_OK;
}

HRESULT IMFAttributes::GetItemType(const GUID& key, MF_ATTRIBUTE_TYPE* type) const {
    const Item* item = Find(key);
    if (!item)
        return MF_E_ATTRIBUTENOTFOUND;
    *type = item->type;
    return S_OK;
}

HRESULT IMFAttributes::CopyAllItems(IMFAttributes* destination) const {
    // Replaces the destination's items rather than merging. Strings and blobs are duplicated,
    // while COM objects are shared.
    destination->items = items;
    return S_OK;
}

HRESULT IMFMediaType::GetMajorType(GUID* majorType) const {
    return GetGUID(MF_MT_MAJOR_TYPE, majorType);
}

// Detach hands the reference to the caller, who must release it. The size hint is not needed, as
// the list grows by itself.
HRESULT MFCreateAttributes(IMFAttributes** attributes, std::uint32_t /*initialSize*/) {
    *attributes = MakeCom<IMFAttributes>().Detach();
    return S_OK;
}

HRESULT MFCreateMediaType(IMFMediaType** type) {
    *type = MakeCom<IMFMediaType>().Detach();
    return S_OK;
}

HRESULT MFSetAttributeSize(IMFAttributes* attributes, const GUID& key, std::uint32_t width, std::uint32_t height) {
    // The first number takes the upper half: 1920 x 1080 is stored as 0x0000078000000438.
    return attributes->SetUINT64(key, std::uint64_t{width} << 32 | height);
}

HRESULT MFSetAttributeRatio(IMFAttributes* attributes, const GUID& key, std::uint32_t numerator,
                            std::uint32_t denominator) {
    return MFSetAttributeSize(attributes, key, numerator, denominator);
}

HRESULT MFGetAttributeSize(const IMFAttributes* attributes, const GUID& key, std::uint32_t* width,
                           std::uint32_t* height) {
    // Stays 0 when the lookup fails, so both outputs are then set to 0 along with the error.
    std::uint64_t packed = 0;
    const HRESULT result = attributes->GetUINT64(key, &packed);
    *width = static_cast<std::uint32_t>(packed >> 32);
    *height = static_cast<std::uint32_t>(packed);
    return result;
}

std::uint32_t MFGetAttributeUINT32(const IMFAttributes* attributes, const GUID& key, std::uint32_t fallback) {
    std::uint32_t value = 0;
    // A value of another type counts as missing too, and gives the fallback.
    return attributes->GetUINT32(key, &value) == S_OK ? value : fallback;
}
