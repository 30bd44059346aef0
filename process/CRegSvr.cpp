#include "process/CRegSvr.h"

#include <windows.h>

#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Handles.h"

namespace {

// regsvr32.exe of this process's own system folder: a program of the same name in the current
// folder or on the path is never started. A 32-bit process on 64-bit Windows is redirected to
// the 32-bit tool, which is the one that can load its components.
std::string RegistrationToolPath() {
    char folder[MAX_PATH + 1];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH + 1);
    if (length == 0) {
        throw Failure::FromLastError();
    }
    if (length > MAX_PATH) {
        throw Failure::FromWin32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::string path(folder, length);
    if (path.back() != '\\') {
        path += '\\';
    }
    return path + "regsvr32.exe";
}

int32_t StartHidden(const std::wstring& commandLine) {
    const std::string application = RegistrationToolPath();
    std::string command = ToAnsi(commandLine);  // CreateProcessA may write into it
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(application.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        const DWORD error = GetLastError();  // before the conversion below can touch it
        throw Failure::FromWin32(error, FromAnsi(application));
    }
    // Not waited for: only its id is kept.
    const UniqueKernelHandle process(started.hProcess);
    const UniqueKernelHandle thread(started.hThread);
    return static_cast<int32_t>(started.dwProcessId);
}

}  // namespace

int32_t CRegSvr::RegSvr(std::wstring sCtl) { return StartHidden(L"regsvr32 /s " + sCtl); }

int32_t CRegSvr::UnRegSvr(std::wstring sCtl) { return StartHidden(L"regsvr32 /u /s " + sCtl); }
