#pragma once

#include "Platform/ComPtr.h"
#include "Platform/Guid.h"
#include "Platform/Result.h"

#include <atomic>
#include <string>

inline constexpr GUID IID_IUnknown = ParseGuid("00000000-0000-0000-C000-000000000046");

/// The base of every COM object. A new object starts with one reference, its creator's.
class IUnknown {
public:
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

    std::uint32_t AddRef();
    std::uint32_t Release();

    /// Fails when the object lacks the interface, or when `iid` is not the identifier of `Interface`.
    template <class Interface>
    HRESULT QueryInterface(const GUID& iid, Interface** found) {
        *found = dynamic_cast<Interface*>(iid == Interface::kIid ? this : nullptr);
        if (!*found)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    static constexpr GUID kIid = IID_IUnknown;

protected:
    IUnknown() = default;
    virtual ~IUnknown() = default;

private:
    std::atomic<std::uint32_t> references = 1;
};

inline constexpr std::uint32_t COINIT_APARTMENTTHREADED = 0x2;
inline constexpr std::uint32_t COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;
inline constexpr std::uint32_t CLSCTX_ALL = 0x17;

/// Counts per thread: S_OK the first time, S_FALSE after that. Each call needs its `CoUninitialize`.
HRESULT CoInitializeEx(void* reserved, std::uint32_t flags);
void CoUninitialize();

/// Needs COM on the calling thread and, for a transform, Media Foundation started.
extern "C" HRESULT CoCreateInstance(const GUID& clsid, IUnknown* outer, std::uint32_t context, const GUID& iid,
                                    IUnknown** object);

/// The registry form: braced and in upper case.
HRESULT StringFromCLSID(const GUID& guid, std::u16string* text);
HRESULT StringFromIID(const GUID& guid, std::u16string* text);

/// Keeps COM usable on the calling thread.
class ComScope {
public:
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() { CoUninitialize(); }
};
