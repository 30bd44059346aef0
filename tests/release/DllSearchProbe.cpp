// Loads version.dll by its bare name, as any program would: "plain" with the loader's default
// search (the program's own folder first), "system32" after restricting the search to the system
// folder as BrambleUpd does at start-up. Exit code 0 when the DLL was loaded, 1 when not.
#include <windows.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    if (std::strcmp(commandLine, "system32") == 0) {
        SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    return LoadLibraryA("version.dll") != nullptr ? 0 : 1;
}
