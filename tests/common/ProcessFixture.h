#pragma once
// Fixture processes and windows shared by the tests: a started program that is always ended by
// its id when the test is done, and a top-level window of the test itself.
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "support/Handles.h"
#include "tests/common/TestSupport.h"

// A program started with `arguments`: a fixture of TestBinFolder(), or the program of another
// folder (with its trailing backslash). Terminated, if still running, when the object goes.
class FixtureProcess {
public:
    FixtureProcess(const std::wstring& program, const std::wstring& arguments);
    FixtureProcess(const std::wstring& folder, const std::wstring& program, const std::wstring& arguments);
    ~FixtureProcess();
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;

    DWORD Id() const { return id_; }
    // True when it has ended within `milliseconds`.
    bool WaitForExit(DWORD milliseconds) const;
    bool IsRunning() const { return !WaitForExit(0); }
    DWORD ExitCode() const;
    // Its visible top-level windows, waiting up to `milliseconds` until there are at least
    // `count`; fewer when it does not get there in time. A program that brings the desktop up
    // (explorer.exe /desktop, after the last one closed) may wait up to 10 s for it before its
    // first window, and a busy machine adds to that: hence a minute.
    std::vector<HWND> WaitForWindows(size_t count, DWORD milliseconds = kPatienceMs) const;

private:
    UniqueKernelHandle process_;
    DWORD id_ = 0;
};

// Ends the process `id` if it still runs and waits for it to be gone (for processes a test did not
// start itself, such as the registration tool).
void EndProcessById(DWORD id);
// True when the process `id` ends within `milliseconds` (or is already gone).
bool WaitForProcessById(DWORD id, DWORD milliseconds);

// A top-level window of the test's own thread, destroyed when the object goes. It counts the
// kPing messages it receives.
class TestWindow {
public:
    static constexpr UINT kPing = WM_APP + 1;

    explicit TestWindow(const std::wstring& title);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Handle() const { return window_; }
    int32_t Value() const { return static_cast<int32_t>(reinterpret_cast<intptr_t>(window_)); }
    int pings = 0;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
};

// Puts `order` on top of the Z-order, each window right below the one before it, and waits until
// the order holds once the threads owning the windows have caught up with what they were sent (a
// window that has just been shown may still be moved by the window system); false when it does
// not hold within a minute.
bool ArrangeZOrder(const std::vector<HWND>& order);
