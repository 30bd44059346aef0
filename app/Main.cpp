#include <windows.h>

#include <cstdlib>
#include <exception>

#include "app/FMain.h"
#include "support/AnsiText.h"

// What the C++ runtime calls for an exception that nothing catches. Its own version writes the
// exception's type, demangled, to standard error before it aborts; a GUI program has no standard
// error, and the demangler and the formatted output it needs are a sixth of this program's code.
// RunProgram catches everything, so this is only the last resort: the same abort, directly.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    // Only DLLs from the system folder, never one planted beside the package or in the current
    // folder (installers are often started from a downloads folder).
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    return RunProgram(FromAnsi(commandLine));
}
