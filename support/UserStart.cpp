/*
 * Starts programs and opens web addresses either directly or as children of the desktop shell's
 * process. CurrentRights reads whether this process and the shell are elevated, ChooseStartRoute
 * turns that into a route, and StartProgram or OpenAddress act on that route. The WithUserRights
 * functions chain these three steps. Starting a program always ends in Start, which adds a
 * parent-process attribute when a parent is given and calls CreateProcessA with ANSI texts. A
 * program that cannot be started raises a Failure naming it, and OpenAddressWithUserRights
 * swallows such failures.
 */
#include "support/UserStart.h"

#include <windows.h>

#include <shellapi.h>
#include <shlwapi.h>

#include <vector>

#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "support/RunLog.h"

namespace {

// Whether the process's token carries administrator rights; false when that cannot be read.
bool IsElevated(HANDLE process) {
    UniqueKernelHandle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, token.Put())) {
        return false;
    }
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    // A failed query gives false, so the elevation field is read only after it was filled.
    return GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

// Starts `commandLine` as a child of the process `parentId` (with its rights), or of this one for 0.
void Start(const std::wstring& application, std::string commandLine, const std::wstring& folder, DWORD parentId,
           const std::wstring& subject) {
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_SHOWNORMAL;
    DWORD flags = 0;
    UniqueKernelHandle shell;
    std::vector<char> attributes;
    HANDLE parent = nullptr;  // the attribute list points at this until the process is created
    if (parentId != 0) {
        shell.Reset(OpenProcess(PROCESS_CREATE_PROCESS, FALSE, parentId));
        if (!shell) {
            throw Failure::FromLastError(subject);
        }
        SIZE_T size = 0;
        // This first call only reports the size the list needs; its expected failure is ignored.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        parent = shell.Get();
        if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
            !UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent,
                                       sizeof parent, nullptr, nullptr)) {
            throw Failure::FromLastError(subject);
        }
        // Only the full extended size tells CreateProcessA to read lpAttributeList; without a
        // parent the plain size stays.
        startup.StartupInfo.cb = sizeof startup;
        flags = EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION process{};
    const std::string app = ToAnsi(application);
    const std::string workingFolder = ToAnsi(folder);
    const BOOL started =
        CreateProcessA(app.empty() ? nullptr : app.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                       workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup.StartupInfo, &process);
    // Read before DeleteProcThreadAttributeList, which could overwrite the thread's last error.
    const DWORD error = GetLastError();
    if (startup.lpAttributeList != nullptr) {
        DeleteProcThreadAttributeList(startup.lpAttributeList);
    }
    if (!started) {
        throw Failure::FromWin32(error, subject);
    }
    // Wrapped only so that both handles are closed; the child is not waited for.
    const UniqueKernelHandle thread(process.hThread);
    const UniqueKernelHandle child(process.hProcess);
}

// The command that opens `address`: its scheme's "open" command with the address in place of %1.
std::string AddressCommand(const std::wstring& address) {
    // The scheme is the text before the first colon. With no colon, find gives npos and the whole
    // address is used.
    const std::string scheme = ToAnsi(address.substr(0, address.find(L':')));
    char command[2048];
    DWORD length = sizeof command;
    if (FAILED(AssocQueryStringA(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, scheme.c_str(), "open", command, &length))) {
        return {};
    }
    std::string line(command);
    const std::string target = ToAnsi(address);
    bool placed = false;
    for (size_t at = line.find('%'); at != std::string::npos && at + 1 < line.size(); at = line.find('%', at)) {
        const char what = line[at + 1];
        if (what == '1' || what == 'l' || what == 'L') {
            line.replace(at, 2, target);
            at += target.size();
            placed = true;
        } else {
            line.erase(at, 2);  // %*, %I and the like carry nothing here
        }
    }
    // With no placeholder, the address is appended in quotes so that the program still receives
    // it.
    if (!placed) {
        line += " \"" + target + "\"";
    }
    return line;
}

}  // namespace

StartRoute ChooseStartRoute(const RightsPicture& rights) {
    // Only an elevated process with a running, non-elevated shell goes through the shell. Example:
    // elevated true and shellRunning false gives Direct.
    return rights.elevated && rights.shellRunning && !rights.shellElevated ? StartRoute::ThroughShell
                                                                           : StartRoute::Direct;
}

unsigned long ShellProcessId() {
    DWORD processId = 0;
    if (const HWND shell = GetShellWindow()) {
        GetWindowThreadProcessId(shell, &processId);
    }
    return processId;
}

RightsPicture CurrentRights() {
    RightsPicture rights;
    rights.elevated = IsElevated(GetCurrentProcess());
    // Without a shell window, shellRunning and shellElevated both stay false.
    if (const DWORD shellId = ShellProcessId(); shellId != 0) {
        rights.shellRunning = true;
        const UniqueKernelHandle shell(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellId));
        // A shell whose rights cannot be read is taken as elevated: nothing is gained through it.
        rights.shellElevated = !shell || IsElevated(shell.Get());
    }
    return rights;
}

void StartProgram(const std::wstring& program, const std::wstring& folder, StartRoute route) {
    if (route == StartRoute::ThroughShell) {
        const DWORD shell = ShellProcessId();
        // The shell may have gone since the route was chosen; that case is reported as not found.
        if (shell == 0) {
            throw Failure::FromWin32(ERROR_NOT_FOUND, program);
        }
        StartProgramAsChildOf(shell, program, folder);
        return;
    }
    // The full path, quoted, so that blanks in it cannot make Windows start another program.
    Start(program, "\"" + ToAnsi(program) + "\"", folder, 0, program);
}

void StartProgramAsChildOf(unsigned long parentProcessId, const std::wstring& program, const std::wstring& folder) {
    Start(program, "\"" + ToAnsi(program) + "\"", folder, parentProcessId, program);
}

void StartProgramWithUserRights(const std::wstring& program, const std::wstring& folder) {
    const StartRoute route = ChooseStartRoute(CurrentRights());
    LogLine(L"Starting " + program +
            (route == StartRoute::ThroughShell ? L" through the desktop shell, with the user's rights" : L" directly"));
    StartProgram(program, folder, route);
}

void OpenAddress(const std::wstring& address, StartRoute route) {
    if (route == StartRoute::ThroughShell) {
        const std::string command = AddressCommand(address);
        if (!command.empty()) {
            // The empty application name makes CreateProcessA take the program from the command
            // line itself.
            Start(L"", command, L"", ShellProcessId(), address);
            return;
        }
    }
    // Also reached when the scheme has no open command. The result of ShellExecuteA is not
    // checked.
    ShellExecuteA(nullptr, nullptr, ToAnsi(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void OpenAddressWithUserRights(const std::wstring& address) {
    try {
        OpenAddress(address, ChooseStartRoute(CurrentRights()));
    } catch (const Failure&) {
        // The logo only offers the web site; a browser that does not start changes nothing else.
    }
}
