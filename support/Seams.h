#pragma once
// The two things a test must be able to replace: modal message boxes (they need a person) and
// sleeps (they make a test slow). Everything else talks to the real platform.
#include <cstdint>
#include <functional>
#include <string>

#include <windows.h>

// Icon values of the message boxes (the MB_ICON* style bits).
constexpr uint32_t kIconNone = 0;
constexpr uint32_t kIconCritical = MB_ICONHAND;            // 16
constexpr uint32_t kIconExclamation = MB_ICONEXCLAMATION;  // 48
constexpr uint32_t kIconInformation = MB_ICONASTERISK;     // 64

using MessageBoxSeam =
    std::function<void(HWND owner, const std::wstring& text, const std::wstring& title, uint32_t icon)>;
using SleepSeam = std::function<void(int32_t milliseconds)>;

// A modal box with the single button OK; returns once it has been acknowledged.
void ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& title, uint32_t icon);
// Blocks the calling thread; window messages are not processed meanwhile.
void SleepFor(int32_t milliseconds);

// Replaces a seam for the lifetime of the object, restoring the previous one afterwards.
class ScopedMessageBoxSeam {
public:
    explicit ScopedMessageBoxSeam(MessageBoxSeam seam);
    ~ScopedMessageBoxSeam();
    ScopedMessageBoxSeam(const ScopedMessageBoxSeam&) = delete;
    ScopedMessageBoxSeam& operator=(const ScopedMessageBoxSeam&) = delete;

private:
    MessageBoxSeam previous_;
};

class ScopedSleepSeam {
public:
    explicit ScopedSleepSeam(SleepSeam seam);
    ~ScopedSleepSeam();
    ScopedSleepSeam(const ScopedSleepSeam&) = delete;
    ScopedSleepSeam& operator=(const ScopedSleepSeam&) = delete;

private:
    SleepSeam previous_;
};
