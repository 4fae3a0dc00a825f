#pragma once

#include "Platform/MediaFoundation.h"
#include "Platform/Winsock.h"

/// Keeps COM, Media Foundation and Winsock started, as a connected client does.
class PlatformScope {
public:
    PlatformScope() {
        MFStartup(MF_VERSION, MFSTARTUP_FULL);
        WSAStartup(0x0202);
    }
    ~PlatformScope() {
        WSACleanup();
        MFShutdown();
    }

private:
    ComScope com;
};
