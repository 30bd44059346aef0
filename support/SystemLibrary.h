#pragma once
// A DLL that is not one of Windows' always-trusted ones is loaded from the system folder only, so
// that a DLL of the same name planted beside the package or in the current folder is never used.
#include <cstring>
#include <string>

#include "support/Failure.h"
#include "support/Handles.h"

class SystemLibrary {
public:
    explicit SystemLibrary(const char* fileName);  // raises a Failure when it cannot be loaded

    // The exported function `name`, typed as `Function`; raises a Failure when it is missing.
    template <typename Function>
    Function Proc(const char* name) const {
        FARPROC proc = GetProcAddress(module_.Get(), name);
        if (proc == nullptr) {
            throw Failure::FromLastError(FromAnsiName(name));
        }
        static_assert(sizeof(Function) == sizeof(FARPROC));
        Function function;
        std::memcpy(&function, &proc, sizeof function);
        return function;
    }

private:
    static std::wstring FromAnsiName(const char* name);
    UniqueModule module_;
};
