/*
 * Lists another process's visible top-level windows by enumerating every top-level window and
 * keeping those whose owning process matches, and picks from them the standard dialogs.
 */
#include "tests/common/ProcessWindows.h"

#include <cstring>

namespace {

struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window)) {
        search->found.push_back(window);
    }
    // TRUE keeps the enumeration going over every top-level window.
    return TRUE;
}

}  // namespace

std::vector<HWND> VisibleWindowsOf(DWORD processId) {
    WindowSearch search{processId, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> MessageBoxesOf(DWORD processId) {
    std::vector<HWND> boxes;
    for (const HWND window : VisibleWindowsOf(processId)) {
        // A longer class name is cut to fifteen characters and cannot compare equal.
        char className[16] = {};
        GetClassNameA(window, className, sizeof className);
        if (std::strcmp(className, "#32770") == 0) {
            boxes.push_back(window);
        }
    }
    return boxes;
}
