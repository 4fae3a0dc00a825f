#pragma once

#include <concepts>
#include <cstddef>
#include <utility>

/// Releases and clears an interface pointer; a null one is left alone.
template <class Interface>
void SafeRelease(Interface** pointer) {
    if (Interface* object = std::exchange(*pointer, nullptr))
        object->Release();
}

/// Holds one reference on a COM object.
template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    /// Takes a reference of its own.
    ComPtr(Interface* borrowed) : object(borrowed) {
        if (object)
            object->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.object) {}
    ComPtr(ComPtr&& other) noexcept : object(other.Detach()) {}
    template <std::derived_from<Interface> Derived>
    ComPtr(ComPtr<Derived> other) : object(other.Detach()) {}
    ~ComPtr() { SafeRelease(&object); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object, other.object);
        return *this;
    }

    Interface* get() const { return object; }
    Interface* operator->() const { return object; }
    Interface& operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }

    /// Empties the pointer and lends its address to a call that hands out a reference.
    Interface** Put() {
        SafeRelease(&object);
        return &object;
    }

    /// Gives the reference to the caller.
    Interface* Detach() { return std::exchange(object, nullptr); }

private:
    Interface* object = nullptr;
};

template <class Class, class... Arguments>
ComPtr<Class> MakeCom(Arguments&&... arguments) {
    ComPtr<Class> object;
    *object.Put() = new Class(std::forward<Arguments>(arguments)...);
    return object;
}
