// Sample stand-in for the Bramble program: when started it records its command line in
// "Bramble.started" beside itself, so a test or the demo can see that (and how) it was started,
// then ends. No window.
#include <windows.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 1;
    }
    char* folderEnd = std::strrchr(path, '\\');
    static constexpr char kMarker[] = "Bramble.started";
    if (folderEnd == nullptr || (folderEnd + 1 - path) + sizeof kMarker > MAX_PATH) {
        return 1;
    }
    std::memcpy(folderEnd + 1, kMarker, sizeof kMarker);

    const HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE) {
        return 2;
    }
    const char* commandLine = GetCommandLineA();
    DWORD written = 0;
    const BOOL ok = WriteFile(marker, commandLine, static_cast<DWORD>(std::strlen(commandLine)), &written, nullptr);
    CloseHandle(marker);
    return ok ? 0 : 3;
}
