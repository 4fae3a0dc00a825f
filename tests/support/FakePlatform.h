#pragma once

#include "Platform/Direct3D.h"
#include "Platform/Transform.h"

#include <functional>
#include <mutex>

/// While one lives, it provokes what the real platform never does. The linker routes the library's calls through it.
class FakePlatform {
public:
    FakePlatform();
    ~FakePlatform();

    /// Asked before each call; anything but `S_OK` is then the call's result. Calls go by name: "MFStartup",
    /// "CoCreateInstance", those of Direct3D, and those of the transforms of one class, with messages as in "FLUSH".
    std::function<HRESULT(const std::string& call)> intercept;
    GUID interceptedClass;

    /// Transforms say that they can use Direct3D 11, and take a device manager.
    bool transformsAreD3DAware = false;
    /// There is a Direct3D device, from the software driver.
    bool hasDevice = false;
    /// What goes with `MF_E_TRANSFORM_STREAM_CHANGE` from `intercept`.
    std::uint32_t streamChangeStatus = 0;

    /// Notes a call, and gives its verdict.
    HRESULT Call(const std::string& name);
    std::vector<std::string> Calls() const;

    /// Fails the calls of one name.
    void Fail(const GUID& clsid, const std::string& call, HRESULT result = E_FAIL);

private:
    mutable std::mutex mutex;
    std::vector<std::string> calls;
};
