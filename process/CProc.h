#pragma once
// A snapshot of the desktop's top-level windows (title, minimised state, handle), questions about
// it by window title, and termination of the process that owns a window.
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "support/Flag.h"

// A 32-bit window handle as Windows takes it (through intptr_t, so that it sign-extends).
inline HWND ToHwnd(int32_t hwnd) { return reinterpret_cast<HWND>(static_cast<intptr_t>(hwnd)); }
inline int32_t FromHwnd(HWND hwnd) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(hwnd)); }

struct TaskEntry {
    std::wstring title;
    Flag16 iconized = kFalse;
    int32_t hwnd = 0;
};

class CProc {
public:
    int32_t ProcessCount() const;
    // Entries of the last scan, 1 to ProcessCount; an index outside the storage raises the
    // subscript-out-of-range failure.
    std::wstring ProcessTitle(int32_t Index) const;
    int32_t ProcessHandle(int32_t Index) const;
    Flag16 ProcessIconized(int32_t Index) const;
    // The window a scan starts at when greater than 0; otherwise the active window's first sibling.
    void BaseHwnd(int32_t lHwnd);

    void LoadTaskList();
    int32_t ProcessIDFromHwnd(int32_t Hwnd);
    int16_t KillProcByHandle(int32_t hCurrWnd);
    int32_t KillProcByTitle(const std::wstring& sTitle);
    Flag16 ProcExists(const std::wstring& sProcTitle);
    int32_t NumFatherProc(const std::wstring& sTitleWin, Flag16 fRefresh = kTrue);

private:
    // Entry `Index` of the storage; raises the subscript-out-of-range failure outside it.
    const TaskEntry& Entry(int32_t Index) const;
    // Rescans, then the index of the first entry titled `sTitle` (letter case ignored), or 0.
    int32_t FirstListedTitled(const std::wstring& sTitle);

    // Index 0 is always an empty entry; the storage does not exist before the first scan.
    std::vector<TaskEntry> tasks_;
    int32_t processCount_ = 0;
    int32_t baseHwnd_ = 0;
    int32_t keptWindowCount_ = 0;
    std::vector<int32_t> keptProcessIds_;
    int32_t keptIdCount_ = 0;
};
