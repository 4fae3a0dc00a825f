/*
 * Declares the small part of Direct3D 11 and its device manager that callers need in order to
 * compile and to ask for a device. The interfaces are abstract or empty, and a caller has to
 * handle the refusal by going on without them.
 */
#pragma once

#include "Platform/Com.h"
#include "Platform/MediaGuids.h"

#include <span>

// This platform has no Direct3D: both creating calls answer `DXGI_ERROR_UNSUPPORTED`.

enum D3D_DRIVER_TYPE : std::uint8_t { D3D_DRIVER_TYPE_HARDWARE = 1, D3D_DRIVER_TYPE_SOFTWARE = 4 };

// The values rise with the version, so levels can be compared as numbers: 10.1 is 0xA100, below
// 0xB000 for 11.0.
enum D3D_FEATURE_LEVEL : std::uint16_t {
    D3D_FEATURE_LEVEL_9_1 = 0x9100,
    D3D_FEATURE_LEVEL_10_0 = 0xA000,
    D3D_FEATURE_LEVEL_10_1 = 0xA100,
    D3D_FEATURE_LEVEL_11_0 = 0xB000,
};

inline constexpr std::uint32_t D3D11_CREATE_DEVICE_VIDEO_SUPPORT = 0x800;
inline constexpr std::uint32_t D3D11_SDK_VERSION = 7;

// Virtual inheritance gives an object that implements several of these interfaces one `IUnknown`,
// and so one reference count. Going from that base down to an interface takes a `dynamic_cast`, as
// in `QueryInterface`.
class ID3D11Device : public virtual IUnknown {};
class ID3D11DeviceContext : public virtual IUnknown {};

class ID3D11Multithread : public virtual IUnknown {
public:
    static constexpr GUID kIid = IID_ID3D11Multithread;

    virtual void SetMultithreadProtected(bool isProtected) = 0;
};

class IMFDXGIDeviceManager : public virtual IUnknown {
public:
    using DeviceHandle = std::uintptr_t;

    virtual HRESULT ResetDevice(ID3D11Device* device, std::uint32_t resetToken) = 0;
    // A handle obtained here is to be given back through `CloseDeviceHandle`.
    virtual HRESULT OpenDeviceHandle(DeviceHandle* handle) = 0;
    virtual HRESULT CloseDeviceHandle(DeviceHandle handle) = 0;
    virtual HRESULT GetVideoService(DeviceHandle handle, const GUID& iid, ID3D11Device** device) = 0;
};

/// Asks the default adapter for the first of `featureLevels` that it has.
extern "C" HRESULT D3D11CreateDevice(D3D_DRIVER_TYPE driverType, std::uint32_t flags,
                                     std::span<const D3D_FEATURE_LEVEL> featureLevels, std::uint32_t sdkVersion,
                                     ID3D11Device** device, D3D_FEATURE_LEVEL* obtainedLevel,
                                     ID3D11DeviceContext** context);
extern "C" HRESULT MFCreateDXGIDeviceManager(std::uint32_t* resetToken, IMFDXGIDeviceManager** manager);
