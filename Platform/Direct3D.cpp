/*
 * Refuses both creation calls and nulls their interface pointers, but leaves the obtained feature
 * level and the reset token unwritten, so callers must not read those two afterwards.
 */
#include "Platform/Direct3D.h"

HRESULT D3D11CreateDevice(D3D_DRIVER_TYPE /*driverType*/, std::uint32_t /*flags*/,
                          std::span<const D3D_FEATURE_LEVEL> /*featureLevels*/, std::uint32_t /*sdkVersion*/,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* /*obtainedLevel*/, ID3D11DeviceContext** context) {
    *device = nullptr;
    *context = nullptr;
    return DXGI_ERROR_UNSUPPORTED;
}

HRESULT MFCreateDXGIDeviceManager(std::uint32_t* /*resetToken*/, IMFDXGIDeviceManager** manager) {
    *manager = nullptr;
    return DXGI_ERROR_UNSUPPORTED;
}
