/*
 * EnumWindows hands every top-level window to CollectBox, which keeps it in the BoxSearch passed
 * through the LPARAM when the process, class and visibility all match.
 */
#include "tests/common/MessageBoxes.h"

#include <cstring>

namespace {

struct BoxSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectBox(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<BoxSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Sixteen characters hold "#32770" and its terminator; a longer class name is cut short and
    // cannot match.
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (owner == search->processId && std::strcmp(className, "#32770") == 0 && IsWindowVisible(window)) {
        search->found.push_back(window);
    }
    return TRUE;
}

}  // namespace

std::vector<HWND> MessageBoxesOf(DWORD processId) {
    BoxSearch search{processId, {}};
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
