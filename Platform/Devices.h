#pragma once

#include "Platform/Attributes.h"
#include "Platform/MediaGuids.h"

// Audio endpoints and capture devices. This platform has none: its enumerations succeed and are empty.

enum EDataFlow : std::uint8_t { eRender = 0 };
inline constexpr std::uint32_t DEVICE_STATE_ACTIVE = 0x1;

class IMMDevice : public IUnknown {
public:
    virtual HRESULT GetId(std::u16string* id) = 0;
};

class IMMDeviceCollection : public IUnknown {
public:
    virtual HRESULT GetCount(std::uint32_t* count) = 0;
    virtual HRESULT Item(std::uint32_t index, IMMDevice** device) = 0;
};

class IMMDeviceEnumerator : public IUnknown {
public:
    static constexpr GUID kIid = IID_IMMDeviceEnumerator;

    virtual HRESULT EnumAudioEndpoints(EDataFlow flow, std::uint32_t states, IMMDeviceCollection** devices) = 0;
};

class IMFMediaSink : public IUnknown {};

HRESULT MFCreateAudioRenderer(const IMFAttributes* attributes, IMFMediaSink** sink);
HRESULT MFEnumDeviceSources(const IMFAttributes* attributes, std::vector<ComPtr<IMFActivate>>* found);

/// The devices' share of `CoCreateInstance`.
HRESULT CreateDeviceEnumerator(IUnknown** object);
