#pragma once

#include <stdexcept>

/// Calls a host's frame callback. A host in another language cannot throw through our frames, so it reports a
/// failure instead, which becomes an exception once the callback has returned.
class HostCallback {
public:
    /// Called from inside the callback.
    static void ReportFailure() { failed = true; }

    template <class Callback, class... Arguments>
    static void Invoke(Callback callback, Arguments... arguments) {
        failed = false;
        callback(arguments...);
        if (failed)
            throw std::runtime_error("The host's callback has failed.");
    }

private:
    static inline thread_local bool failed = false;
};
