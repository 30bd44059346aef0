/*
 * Small helpers shared by the program: path splitting, trimming and splitting of text, file checks
 * and deletion, pauses, the busy pointer, the system folders, the module's own file name and a
 * message pump. Text reaches Windows through the ANSI calls, converted with ToAnsi and FromAnsi.
 * Several helpers report trouble as empty text, kFalse or an error number instead of raising.
 * ExecutableFileName raises, and the Overflow that PathComponent raises is caught by PathInfo and
 * shown in a message box.
 */
#include "support/TessCommon.h"

#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "support/Seams.h"
#include "support/UserStart.h"

namespace {

// The pointer code last set by SetBusyPointer without a target, which ApplicationMousePointer
// reads back. It starts as the default.
int32_t g_applicationPointer = kPointerDefault;

std::wstring BaseNameOf(const std::wstring& fileName) {
    // Cuts at the last dot, so "setup.x.exe" gives "setup.x". A name with no dot is returned
    // whole.
    const size_t dot = fileName.rfind(L'.');
    return dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
}

std::wstring PathComponent(const std::wstring& s, int32_t BackInfo) {
    // The length is counted in a signed 16-bit integer.
    if (s.size() > 32767) {
        throw Failure::Overflow();
    }
    const size_t lastBackslash = s.rfind(L'\\');
    std::wstring fileName;
    std::wstring folder;
    if (lastBackslash == std::wstring::npos) {
        fileName = s;
    } else {
        fileName = s.substr(lastBackslash + 1);
        // A path whose only backslash is its first character keeps "\" as its folder. For example,
        // "\a.txt" gives folder "\", while "C:\a.txt" gives "C:".
        folder = lastBackslash == 0 ? std::wstring(L"\\") : s.substr(0, lastBackslash);
    }
    std::wstring extension;
    std::wstring baseName;
    // The last dot splits base from extension: "a.tar.gz" gives base "a.tar" and extension "gz".
    if (const size_t dot = fileName.rfind(L'.'); dot != std::wstring::npos) {
        extension = fileName.substr(dot + 1);
        baseName = fileName.substr(0, dot);
    }
    // A name ending in a dot, such as "a.", has an empty extension and keeps the whole "a." as its
    // base. A name with no dot is its own base.
    if (extension.empty() && !fileName.empty()) {
        baseName = fileName;
    }
    switch (BackInfo) {
        case kPathFileName:
            return fileName;
        case kPathExtension:
            return extension;
        case kPathBaseName:
            return baseName;
        case kPathFolder:
            return folder;
        default:
            // Any other code shows a critical box titled with the executable's base name and
            // returns empty text.
            ShowMessageBox(nullptr, L"Parametro BackInfo sconosciuto", BaseNameOf(ExecutableFileName()) + L"-PathInfo",
                           kIconCritical);
            return {};
    }
}

}  // namespace

std::wstring PathInfo(const std::wstring& sPath, int32_t BackInfo) {
    try {
        const std::wstring s = TrimBlanks(sPath);
        // A blank path or a zero code returns empty text without showing a box.
        if (s.empty() || BackInfo == 0) {
            return {};
        }
        return PathComponent(s, BackInfo);
    } catch (const Failure& failure) {
        // A path too long for a 16-bit length ends here: its Failure is shown and empty text
        // returned.
        ShowMessageBox(nullptr, failure.Description(), ExecutableFileName() + L"-TessCommon.PathInfo", kIconNone);
        return {};
    }
}

std::wstring TrimBlanks(const std::wstring& text) {
    // Only spaces are trimmed, not tabs. Text made only of spaces gives empty text.
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(L' ');
    return text.substr(first, last - first + 1);
}

std::wstring Unquoted(const std::wstring& text) {
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> pieces;
    if (text.empty()) {
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        // Every separator splits, so "a,,b" gives three pieces with an empty middle one and "a,"
        // ends in an empty piece. Empty text gives no pieces at all.
        const size_t found = text.find(separator, start);
        pieces.push_back(text.substr(start, found == std::wstring::npos ? std::wstring::npos : found - start));
        if (found == std::wstring::npos) {
            return pieces;
        }
        start = found + 1;
    }
}

std::wstring FixPath(const std::wstring& sPath, Flag16 fRemove) {
    if (sPath.empty()) {
        return {};
    }
    // kTrue removes the last character whatever it is, so "C:\Dir\" becomes "C:\Dir". Any other
    // flag adds a backslash only when one is missing. The empty check above keeps size() - 1 in
    // range.
    if (fRemove == kTrue) {
        return sPath.substr(0, sPath.size() - 1);
    }
    return sPath.back() == L'\\' ? sPath : sPath + L'\\';
}

Flag16 FileExists(const std::wstring& sFile) {
    try {
        if (TrimBlanks(sFile).empty()) {
            return kFalse;
        }
        WIN32_FIND_DATAA entry{};
        const UniqueFind find(FindFirstFileA(ToAnsi(sFile).c_str(), &entry));
        if (!find) {
            return kFalse;
        }
        // The name may hold wildcards, and the first match that is not a folder counts. So
        // "C:\x\*.dat" is kTrue when any .dat file exists there, and a folder alone gives kFalse.
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return kTrue;
            }
        } while (FindNextFileA(find.Get(), &entry));
        return kFalse;
    } catch (const Failure&) {
        return kFalse;
    }
}

int32_t KillFile(const std::wstring& sFile, Flag16 fClearAttr) {
    try {
        const std::string path = ToAnsi(sFile);
        // Any non-zero flag clears the attributes first, because DeleteFile refuses read-only
        // files. The result is 0 on success, the Windows code of the step that failed, or the
        // Failure's number when the name cannot be converted.
        if (fClearAttr != 0 && !SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL)) {
            return static_cast<int32_t>(GetLastError());
        }
        if (!DeleteFileA(path.c_str())) {
            return static_cast<int32_t>(GetLastError());
        }
        return 0;
    } catch (const Failure& failure) {
        return failure.Number();
    }
}

void Pause(int32_t lMilliseconds) {
    // Zero and negative waits return at once.
    if (lMilliseconds > 0) {
        SleepFor(lMilliseconds);
    }
}

void SetBusyPointer(Flag16 fBusy, PointerTarget* oTarget) {
    const int32_t code = fBusy != 0 ? kPointerHourglass : kPointerDefault;
    // With a target, only that target's pointer changes; the application pointer and the cursor
    // stay as they are.
    if (oTarget != nullptr) {
        oTarget->SetMousePointer(code);
        return;
    }
    g_applicationPointer = code;
    SetCursor(LoadCursorA(nullptr, code == kPointerHourglass ? IDC_WAIT : IDC_ARROW));
}

int32_t ApplicationMousePointer() { return g_applicationPointer; }

std::wstring GetSystemFolder() {
    std::string buffer(255, ' ');
#ifdef _WIN64
    // The release is a 32-bit program, whose system folder is SysWOW64 on 64-bit Windows; the
    // 64-bit twin writes to the same place.
    const UINT length = GetSystemWow64DirectoryA(buffer.data(), 255);
#else
    const UINT length = GetSystemDirectoryA(buffer.data(), 255);
#endif
    // A folder too long for the buffer is reported by its length without filling the buffer.
    if (length == 0 || length >= 255) {
        return {};
    }
    // FixPath makes the returned folder always end in a backslash, so file names can be appended
    // directly.
    return FixPath(FromAnsi(std::string_view(buffer.data(), length)), kFalse);
}

std::wstring GetWindowsFolder() {
    try {
        char buffer[128];
        // A Windows folder of 128 characters or more does not fit the buffer and gives empty text.
        const UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
        if (length == 0 || length >= sizeof buffer) {
            return {};
        }
        return FixPath(TrimBlanks(FromAnsi(std::string_view(buffer, length))), kFalse);
    } catch (const Failure&) {
        return {};
    }
}

// The address is fixed when the program is built, from the BRAMBLEUPD_WEBSITE macro.
std::wstring WebSiteAddress() { return L"" BRAMBLEUPD_WEBSITE; }

void OpenWebSite() {
    // With the user's own rights: a browser started by the elevated package would run elevated.
    OpenAddressWithUserRights(WebSiteAddress());
}

std::wstring ExecutableFileName() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        // Starts at MAX_PATH and doubles until the length is shorter than the buffer, because a
        // full buffer may hold a truncated path.
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            throw Failure::FromLastError();
        }
        // GetModuleFileName truncates silently when the buffer is too small.
        if (length < buffer.size()) {
            const std::wstring path = FromAnsi(std::string_view(buffer.data(), length));
            // Only the part after the last backslash is returned. For a path with no backslash,
            // npos plus one wraps to 0 and the whole path is kept.
            return path.substr(path.rfind(L'\\') + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

void ProcessPendingMessages() {
    MSG message{};
    // Dispatches every queued message for all windows of the thread, so windows can repaint during
    // a long task.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // WM_QUIT is posted again so the main loop still sees it and ends. The pump itself
            // stops at once.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
