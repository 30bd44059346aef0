#include <windows.h>

#include "app/FMain.h"
#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Seams.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    // Only DLLs from the system folder, never one planted beside the package or in the current
    // folder (installers are often started from a downloads folder).
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    try {
        FMain form;
        form.Load(FromAnsi(commandLine));
        form.ShowAndWait();
        return form.ExitCode();
    } catch (const Failure& failure) {
        // The window itself could not be made: nothing was changed.
        ShowMessageBox(nullptr, failure.Description(), std::wstring(kAppTitle), kIconCritical);
        return kExitFailed;
    }
}
