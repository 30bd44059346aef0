/*
 * Lists the titled top-level windows in Z-order into tasks_, a 1-based list in which processCount_
 * is the last filled index, and acts on them by title. Titles are compared in lower case.
 * FirstListedTitled rescans on every call and serves KillProcByTitle, which ends the process that
 * owns the first match, and ProcExists. NumFatherProc rescans only when asked to, and it keeps the
 * process ids it has counted across calls. The accessors read the list from the last scan, so
 * LoadTaskList must run before they mean anything.
 */
#include "process/CProc.h"

#include <climits>
#include <new>

#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "support/TessCommon.h"

int32_t CProc::ProcessCount() const { return processCount_; }

std::wstring CProc::ProcessTitle(int32_t Index) const { return Entry(Index).title; }

int32_t CProc::ProcessHandle(int32_t Index) const { return Entry(Index).hwnd; }

Flag16 CProc::ProcessIconized(int32_t Index) const { return Entry(Index).iconized; }

void CProc::BaseHwnd(int32_t lHwnd) { baseHwnd_ = lHwnd; }

// The bound is the storage size, not processCount_, so index 0, and index 1 when no window was
// listed, return whatever those slots still hold.
const TaskEntry& CProc::Entry(int32_t Index) const {
    if (Index < 0 || static_cast<size_t>(Index) >= tasks_.size()) {
        throw Failure::SubscriptOutOfRange();
    }
    return tasks_[static_cast<size_t>(Index)];
}

void CProc::LoadTaskList() {
    // Indices 0 and 1 keep what they held; the rest of the storage is rebuilt by this scan.
    tasks_.resize(2);
    processCount_ = 0;

    HWND window = nullptr;
    // A positive base window starts the scan there and follows the Z-order downward; otherwise the
    // scan starts at the first window at the active window's level.
    if (baseHwnd_ > 0) {
        window = ToHwnd(baseHwnd_);
    } else {
        window = GetWindow(GetActiveWindow(), GW_HWNDFIRST);
    }

    int32_t index = 1;
    while (window != nullptr) {
        const int length = GetWindowTextLengthA(window);
        // The buffer holds the title plus its terminator, so a length of 5 gives 6 bytes. Its size
        // is capped at INT_MAX, and a length of zero or less gets a single byte.
        const int bufferSize = (length > 0 && length < INT_MAX) ? length + 1 : (length > 0 ? INT_MAX : 1);
        std::string buffer(static_cast<size_t>(bufferSize), '\0');
        const int copied = GetWindowTextA(window, buffer.data(), bufferSize);
        const Flag16 iconized = ToFlag(IsIconic(window) != FALSE);
        // Windows whose text copy returns nothing are skipped and get no index, so indices stay
        // dense from 1 to processCount_.
        if (copied > 0) {
            if (index == INT32_MAX) {
                throw Failure::Overflow();
            }
            processCount_ = index;
            if (tasks_.size() < static_cast<size_t>(index) + 1) {
                tasks_.resize(static_cast<size_t>(index) + 1);
            }
            TaskEntry& entry = tasks_[static_cast<size_t>(index)];
            entry.title = FromAnsi(std::string_view(buffer.data(), static_cast<size_t>(copied)));
            entry.iconized = iconized;
            entry.hwnd = FromHwnd(window);
            ++index;
        }
        window = GetWindow(window, GW_HWNDNEXT);
        ProcessPendingMessages();
    }
}

int32_t CProc::ProcessIDFromHwnd(int32_t Hwnd) {
    DWORD processId = 0;
    // processId starts at 0, so a window the call cannot resolve yields 0, and KillProcByHandle
    // treats that as a failure.
    GetWindowThreadProcessId(ToHwnd(Hwnd), &processId);
    return static_cast<int32_t>(processId);
}

int16_t CProc::KillProcByHandle(int32_t hCurrWnd) {
    try {
        // Every way this can fail, an exception included, returns -1.
        if (!IsWindow(ToHwnd(hCurrWnd))) {
            return -1;
        }
        const int32_t processId = ProcessIDFromHwnd(hCurrWnd);
        if (processId == 0) {
            return -1;
        }
        const UniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(processId)));
        if (!process) {
            return -1;
        }
        // TerminateProcess only starts the end of the process; nobody here waits for it.
        if (!TerminateProcess(process.Get(), 0)) {
            return -1;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

int32_t CProc::FirstListedTitled(const std::wstring& sTitle) {
    const std::wstring wanted = LowerCase(sTitle);
    LoadTaskList();
    const int32_t count = ProcessCount();
    // The first match in scan order is the window highest in the Z-order below the start window.
    for (int32_t i = 1; i <= count; ++i) {
        if (LowerCase(ProcessTitle(i)) == wanted) {
            return i;
        }
    }
    return 0;
}

int32_t CProc::KillProcByTitle(const std::wstring& sTitle) {
    try {
        // Only the upper window of that title is acted on.
        const int32_t index = FirstListedTitled(sTitle);
        if (index == 0) {
            return -1;
        }
        return KillProcByHandle(ProcessHandle(index)) == 0 ? 0 : -1;
    } catch (const Failure& failure) {
        // A failure during the scan is returned as its own number instead of -1, so callers can
        // tell a scan failure from "no such window".
        return failure.Number();
    } catch (const std::bad_alloc&) {
        return Failure::kOutOfMemory;
    }
}

Flag16 CProc::ProcExists(const std::wstring& sProcTitle) {
    try {
        return ToFlag(FirstListedTitled(sProcTitle) != 0);
    } catch (...) {
        return kFalse;
    }
}

int32_t CProc::NumFatherProc(const std::wstring& sTitleWin, Flag16 fRefresh) {
    // A call without refresh reuses the list and the process-id set from the last refreshed call.
    // It counts only processes that are not yet in that set and adds them to it. Example: windows
    // titled "x" owned by processes 7, 7 and 9 give 2 on refresh and 0 on a second call without
    // refresh.
    if (fRefresh != kFalse) {
        LoadTaskList();
        keptWindowCount_ = ProcessCount();
        // There is one slot per listed window plus an unused slot 0, so every window can
        // contribute a new id; the check before each store keeps writes inside this vector.
        keptProcessIds_.assign(static_cast<size_t>(keptWindowCount_) + 1, 0);
        keptIdCount_ = 0;
    }

    const std::wstring wanted = LowerCase(sTitleWin);
    const int32_t windowCount = keptWindowCount_;
    int32_t counted = 0;
    for (int32_t i = 1; i <= windowCount; ++i) {
        if (LowerCase(ProcessTitle(i)) != wanted) {
            continue;
        }
        const int32_t processId = ProcessIDFromHwnd(ProcessHandle(i));
        bool known = false;
        for (int32_t k = 1; k <= keptIdCount_; ++k) {
            if (keptProcessIds_[static_cast<size_t>(k)] == processId) {
                known = true;
                break;
            }
        }
        if (!known) {
            const int32_t next = keptIdCount_ + 1;
            if (static_cast<size_t>(next) >= keptProcessIds_.size()) {
                throw Failure::SubscriptOutOfRange();
            }
            keptIdCount_ = next;
            keptProcessIds_[static_cast<size_t>(next)] = processId;
            ++counted;
        }
    }
    return counted;
}
