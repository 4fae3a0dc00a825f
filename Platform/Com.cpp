/*
 * Implements reference counting, the per-thread initialization count and the creation of objects
 * by class identifier. `CoCreateInstance` works only on a thread whose count is above zero; it
 * checks the request and then passes it to the device or the transform factory. The GUID
 * formatters stand apart and need no initialization.
 */
#include "Platform/Com.h"

#include "Platform/Devices.h"
#include "Platform/MediaFoundation.h"
#include "Platform/Text.h"

#include <cstdio>

namespace {

thread_local std::uint32_t initializations = 0;

} // namespace

std::uint32_t IUnknown::AddRef() {
    return ++references;
}

std::uint32_t IUnknown::Release() {
    // The count is kept in a local because the object may be gone by the time of the return.
    const std::uint32_t left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CoInitializeEx(void* /*reserved*/, std::uint32_t /*flags*/) {
    return ++initializations == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (initializations > 0)
        --initializations;
}

HRESULT CoCreateInstance(const GUID& clsid, IUnknown* outer, std::uint32_t context, const GUID& iid,
                         IUnknown** object) {
    *object = nullptr;
    if (initializations == 0)
        return CO_E_NOTINITIALIZED;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;

    const bool isEnumerator = clsid == CLSID_MMDeviceEnumerator;
    // `IID_IUnknown` suits both kinds of class, but asking the device enumerator for
    // `IID_IMFTransform` gives `E_NOINTERFACE`.
    if (iid != IID_IUnknown && iid != (isEnumerator ? IID_IMMDeviceEnumerator : IID_IMFTransform))
        return E_NOINTERFACE;
    return isEnumerator ? CreateDeviceEnumerator(object) : CreateTransform(clsid, object);
}

HRESULT StringFromCLSID(const GUID& guid, std::u16string* text) {
    // Two braces, 32 digits, four hyphens and the terminator make 39.
    std::array<char, 39> form{};
    const auto& tail = guid.Data4;
    std::snprintf(form.data(), form.size(), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                  guid.Data2, guid.Data3, tail[0], tail[1], tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
    *text = ToUtf16(form.data());
    return S_OK;
}

HRESULT StringFromIID(const GUID& guid, std::u16string* text) {
    return StringFromCLSID(guid, text);
}
