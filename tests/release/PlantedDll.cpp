// A DLL planted under the name of a system DLL (the tests copy it as version.dll). When any process
// loads it, it leaves "planted.loaded" beside itself, holding that process's program path.
#include <windows.h>

#include <cstring>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) {
        return TRUE;
    }
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    char* folderEnd = length > 0 && length < MAX_PATH ? std::strrchr(path, '\\') : nullptr;
    static constexpr char kMark[] = "planted.loaded";
    if (folderEnd == nullptr || (folderEnd + 1 - path) + sizeof kMark > MAX_PATH) {
        return TRUE;
    }
    std::memcpy(folderEnd + 1, kMark, sizeof kMark);
    const HANDLE mark = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE) {
        char program[MAX_PATH];
        const DWORD programLength = GetModuleFileNameA(nullptr, program, MAX_PATH);
        DWORD written = 0;
        WriteFile(mark, program, programLength, &written, nullptr);
        CloseHandle(mark);
    }
    return TRUE;
}
