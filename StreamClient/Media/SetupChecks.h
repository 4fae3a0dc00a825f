#pragma once

#include "StreamCommon/Log.h"

/// Whether a runner's set-up has been given the parameter; if not, that is noted at debug severity.
inline bool IsGiven(const void* parameter, const char* name, const Log& log = Log()) {
    if (!parameter)
        log.Debug("%s parameter is null", name);
    return parameter != nullptr;
}
