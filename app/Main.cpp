#include <windows.h>

#include "app/FMain.h"
#include "support/AnsiText.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    // Only DLLs from the system folder, never one planted beside the package or in the current
    // folder (installers are often started from a downloads folder).
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    return RunProgram(FromAnsi(commandLine));
}
