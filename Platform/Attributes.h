/*
 * Declares a store of typed values under GUID keys, and the media type and activation classes that
 * inherit it. Typed setters and getters form the public side, while the private `Set`, `Find` and
 * `Get` deal in whole items, lookups and C++ types. The free functions below add creation, packed
 * pairs of 32-bit numbers and a read with a fallback. Calls from several threads need a lock of
 * the caller's.
 */
#pragma once

#include "Platform/Com.h"

#include <span>
#include <string_view>
#include <variant>
#include <vector>

// The largest value, 4113, does not fit in eight bits, so the underlying type has sixteen.
enum MF_ATTRIBUTE_TYPE : std::uint16_t {
    MF_ATTRIBUTE_DOUBLE = 5,
    MF_ATTRIBUTE_IUNKNOWN = 13,
    MF_ATTRIBUTE_UINT32 = 19,
    MF_ATTRIBUTE_UINT64 = 21,
    MF_ATTRIBUTE_STRING = 31,
    MF_ATTRIBUTE_GUID = 72,
    MF_ATTRIBUTE_BLOB = 4113,
};

/// Typed values under GUID keys, in the order in which the keys were first set. It takes no lock.
class IMFAttributes : public IUnknown {
public:
    HRESULT SetUINT32(const GUID& key, std::uint32_t value);
    HRESULT SetUINT64(const GUID& key, std::uint64_t value);
    HRESULT SetDouble(const GUID& key, double value);
    HRESULT SetGUID(const GUID& key, const GUID& value);
    HRESULT SetString(const GUID& key, std::u16string_view value);
    HRESULT SetBlob(const GUID& key, std::span<const std::uint8_t> value);
    HRESULT SetUnknown(const GUID& key, IUnknown* value);

    HRESULT GetUINT32(const GUID& key, std::uint32_t* value) const;
    HRESULT GetUINT64(const GUID& key, std::uint64_t* value) const;
    HRESULT GetDouble(const GUID& key, double* value) const;
    HRESULT GetGUID(const GUID& key, GUID* value) const;
    /// Fails with `E_NOT_SUFFICIENT_BUFFER` unless the text and its terminator fit.
    HRESULT GetString(const GUID& key, std::span<char16_t> buffer) const;
    // Unlike `GetString`, this takes a container that can grow, so the caller need not know the
    // length beforehand.
    HRESULT GetAllocatedString(const GUID& key, std::u16string* value) const;
    HRESULT GetAllocatedBlob(const GUID& key, std::vector<std::uint8_t>* value) const;

    HRESULT GetCount(std::uint32_t* count) const;
    HRESULT GetItemByIndex(std::uint32_t index, GUID* key) const;
    HRESULT GetItemType(const GUID& key, MF_ATTRIBUTE_TYPE* type) const;
    HRESULT CopyAllItems(IMFAttributes* destination) const;

private:
    using Value = std::variant<std::uint32_t, std::uint64_t, double, GUID, std::u16string, std::vector<std::uint8_t>,
                               ComPtr<IUnknown>>;
    // The tag and the variant must agree. The variant's index cannot stand in for the tag: a
    // 32-bit integer has index 0 but tag 19.
    struct Item {
        GUID key;
        MF_ATTRIBUTE_TYPE type;
        Value value;
    };

    HRESULT Set(Item item);
    const Item* Find(const GUID& key) const;
    template <class T>
    HRESULT Get(const GUID& key, T* value) const;

    // A vector keeps the order of insertion, which a map sorted by key would lose. Pointers to its
    // items go stale when it reallocates.
    std::vector<Item> items;
};

// Without a `kIid` of its own it inherits that of `IUnknown`, so `QueryInterface` for this class
// expects `IID_IUnknown` and leaves the rest to the dynamic cast.
class IMFMediaType final : public IMFAttributes {
public:
    HRESULT GetMajorType(GUID* majorType) const;
};

/// Describes a transform or a device that an enumeration has found.
class IMFActivate final : public IMFAttributes {};

inline constexpr std::uint32_t MFVideoInterlace_Progressive = 2;
inline constexpr std::uint32_t MFVideoTransferMatrix_BT709 = 1;
inline constexpr std::uint32_t MFVideoTransferMatrix_BT601 = 2;
inline constexpr std::uint32_t MFNominalRange_0_255 = 1;
inline constexpr std::uint32_t MFNominalRange_16_235 = 2;
inline constexpr std::uint32_t eAVEncH264VProfile_Base = 66;

HRESULT MFCreateAttributes(IMFAttributes** attributes, std::uint32_t initialSize);
HRESULT MFCreateMediaType(IMFMediaType** type);

// A size or a ratio is one 64-bit value with the width or the numerator in its upper half.
HRESULT MFSetAttributeSize(IMFAttributes* attributes, const GUID& key, std::uint32_t width, std::uint32_t height);
// For example, 30000/1001 is stored as 30000 * 2^32 + 1001 = 128849018881001.
HRESULT MFSetAttributeRatio(IMFAttributes* attributes, const GUID& key, std::uint32_t numerator,
                            std::uint32_t denominator);
HRESULT MFGetAttributeSize(const IMFAttributes* attributes, const GUID& key, std::uint32_t* width,
                           std::uint32_t* height);
// The result carries no status, so a stored value equal to `fallback` looks the same as a missing
// one.
std::uint32_t MFGetAttributeUINT32(const IMFAttributes* attributes, const GUID& key, std::uint32_t fallback);
