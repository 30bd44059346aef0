/*
 * Holds one replaceable function for message boxes and one for sleeps, each a function-local
 * static that starts empty. ShowMessageBox and SleepFor call the seam when one is set, and the
 * Windows call otherwise. The scoped classes swap a seam in and put the previous one back, so they
 * nest.
 */
#include "support/Seams.h"

#include <utility>

#include "support/AnsiText.h"

namespace {

MessageBoxSeam& CurrentMessageBox() {
    static MessageBoxSeam seam;
    return seam;
}

SleepSeam& CurrentSleep() {
    static SleepSeam seam;
    return seam;
}

}  // namespace

void ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& title, uint32_t icon) {
    if (const auto& seam = CurrentMessageBox()) {
        seam(owner, text, title, icon);
        return;
    }
    // MB_OK combined with the icon bits gives a box with the single button OK. Text and title go
    // through the ANSI code page.
    MessageBoxA(owner, ToAnsi(text).c_str(), ToAnsi(title).c_str(), MB_OK | icon);
}

void SleepFor(int32_t milliseconds) {
    if (const auto& seam = CurrentSleep()) {
        seam(milliseconds);
        return;
    }
    Sleep(static_cast<DWORD>(milliseconds));
}

ScopedMessageBoxSeam::ScopedMessageBoxSeam(MessageBoxSeam seam)
    : previous_(std::exchange(CurrentMessageBox(), std::move(seam))) {}
ScopedMessageBoxSeam::~ScopedMessageBoxSeam() { CurrentMessageBox() = std::move(previous_); }

ScopedSleepSeam::ScopedSleepSeam(SleepSeam seam) : previous_(std::exchange(CurrentSleep(), std::move(seam))) {}
ScopedSleepSeam::~ScopedSleepSeam() { CurrentSleep() = std::move(previous_); }
