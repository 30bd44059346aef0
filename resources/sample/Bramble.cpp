// Sample stand-in for the Bramble program: when started it records, in "Bramble.started" beside
// itself, its command line, its working folder and the process that started it (one a line), so
// a test or the demo can see that and how it was started, then ends. No window.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

// The id of the process that started this one; 0 when it cannot be found.
DWORD ParentProcessId() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 1;
    }
    std::string marker(path, length);
    marker = marker.substr(0, marker.rfind('\\') + 1) + "Bramble.started";
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    char parent[16];
    std::snprintf(parent, sizeof parent, "%lu", static_cast<unsigned long>(ParentProcessId()));
    const std::string text = std::string(GetCommandLineA()) + "\r\n" + folder + "\r\n" + parent + "\r\n";

    // Written whole under another name first: whoever sees the mark can read all of it.
    const std::string written = marker + ".tmp";
    const HANDLE file =
        CreateFileA(written.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 2;
    }
    DWORD count = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
    CloseHandle(file);
    return ok && MoveFileExA(written.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 3;
}
