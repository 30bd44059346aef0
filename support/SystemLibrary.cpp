/*
 * Loads a DLL from the system folder only and raises a Failure naming it when that fails.
 * FromAnsiName widens names for those messages.
 */
#include "support/SystemLibrary.h"

#include "support/AnsiText.h"

SystemLibrary::SystemLibrary(const char* fileName)
    : module_(LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    if (!module_) {
        throw Failure::FromLastError(FromAnsiName(fileName));
    }
}

std::wstring SystemLibrary::FromAnsiName(const char* name) { return FromAnsi(name); }
