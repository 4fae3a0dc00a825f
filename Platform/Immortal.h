#pragma once

/// The process's one `T`, built on first use and never destroyed: a host may exit while our threads still run, and
/// they must not meet an object that the exit has already torn down.
template <class T>
T& Immortal() {
    static T* const instance = new T;
    return *instance;
}
