#pragma once
// Owners for the Windows handles the program opens: movable, never copyable, closed exactly once.
#include <utility>

#include <windows.h>

template <typename Traits>
class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Type value) noexcept : value_(value) {}
    ~UniqueHandle() { Reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }

    Type Get() const noexcept { return value_; }
    bool IsValid() const noexcept { return value_ != Traits::Invalid(); }
    explicit operator bool() const noexcept { return IsValid(); }

    Type Release() noexcept { return std::exchange(value_, Traits::Invalid()); }
    void Reset(Type value = Traits::Invalid()) noexcept {
        const Type old = std::exchange(value_, value);
        if (old != Traits::Invalid()) {
            Traits::Close(old);
        }
    }
    // For out-parameters: the old value is released first, so reuse cannot leak.
    Type* Put() noexcept {
        Reset();
        return &value_;
    }

private:
    Type value_ = Traits::Invalid();
};

// Most handles are null (or zero) when the call that makes them fails; Close is the one call that
// frees them.
template <typename Handle, auto CloseFn>
struct ZeroWhenInvalid {
    using Type = Handle;
    static Type Invalid() noexcept { return Type{}; }
    static void Close(Type h) noexcept { CloseFn(h); }
};
// CreateFile and FindFirstFile fail with INVALID_HANDLE_VALUE instead.
template <auto CloseFn>
struct InvalidHandleValueWhenInvalid {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { CloseFn(h); }
};

using UniqueKernelHandle = UniqueHandle<ZeroWhenInvalid<HANDLE, CloseHandle>>;  // CreateEvent, OpenProcess, ...
using UniqueFile = UniqueHandle<InvalidHandleValueWhenInvalid<CloseHandle>>;
using UniqueFind = UniqueHandle<InvalidHandleValueWhenInvalid<FindClose>>;
using UniqueRegKey = UniqueHandle<ZeroWhenInvalid<HKEY, RegCloseKey>>;
using UniqueModule = UniqueHandle<ZeroWhenInvalid<HMODULE, FreeLibrary>>;
// GDI and USER objects of the window's look.
using UniqueFont = UniqueHandle<ZeroWhenInvalid<HFONT, DeleteObject>>;
using UniqueBitmap = UniqueHandle<ZeroWhenInvalid<HBITMAP, DeleteObject>>;
using UniqueBrush = UniqueHandle<ZeroWhenInvalid<HBRUSH, DeleteObject>>;
// LoadImage without LR_SHARED: the caller destroys the icon.
using UniqueIcon = UniqueHandle<ZeroWhenInvalid<HICON, DestroyIcon>>;
// CreateCompatibleDC; a DC from GetDC is released instead (ScopedGetDC).
using UniqueMemoryDc = UniqueHandle<ZeroWhenInvalid<HDC, DeleteDC>>;
using UniqueGlobal = UniqueHandle<ZeroWhenInvalid<HGLOBAL, GlobalFree>>;
