// Runs BrambleUpd.exe in silent mode on a fresh sample installation and reports the peak private
// memory of its process, as Windows gives it through GetProcessMemoryInfo.
//   bench_memory <BrambleUpd.exe> <installed Bramble.exe> <work folder>
// The installation (the given Bramble.exe in a new folder) is registered under App Paths in the
// registry view the package reads; each message box of the run is answered with OK. The
// counters are sampled every millisecond while the process runs, and as each message box comes
// up (the last one after the write-out). The peak is PeakPagefileUsage, the process's peak
// private commit; Wine computes it from the process's anonymous resident and swapped memory, and
// leaves PrivateUsage of another process at 0.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/AnsiText.h"
#include "support/CRegistry.h"
#include "tests/common/ProcessWindows.h"

namespace {

const std::wstring kAppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Bramble.exe";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_memory <BrambleUpd.exe> <installed Bramble.exe> <work folder>\n");
        return 2;
    }
    const std::string work = argv[3];
    CreateDirectoryA(work.c_str(), nullptr);
    const std::string install = work + "\\Bramble " + std::to_string(GetTickCount()) + "\\";
    if (!CreateDirectoryA(install.c_str(), nullptr) || !CopyFileA(argv[2], (install + "Bramble.exe").c_str(), FALSE)) {
        std::fprintf(stderr, "bench_memory: cannot make the installation %s (error %lu)\n", install.c_str(),
                     GetLastError());
        return 1;
    }
    CRegistry().WriteString(kHKeyLocalMachine, kAppPathsKey, L"", FromAnsi(install + "Bramble.exe"));

    std::string commandLine = "\"" + std::string(argv[1]) + "\" silent";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, work.c_str(), &startup,
                        &process)) {
        std::fprintf(stderr, "bench_memory: cannot start %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    SIZE_T peakPrivate = 0, peakPagefile = 0, peakWorkingSet = 0;
    auto sample = [&] {
        PROCESS_MEMORY_COUNTERS_EX counters{};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(process.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters)) {
            peakPrivate = std::max(peakPrivate, counters.PrivateUsage);
            peakPagefile = std::max(peakPagefile, counters.PeakPagefileUsage);
            peakWorkingSet = std::max(peakWorkingSet, counters.PeakWorkingSetSize);
        }
    };
    std::set<HWND> answered;
    std::vector<std::string> boxes;
    const DWORD start = GetTickCount();
    bool timedOut = false;
    while (WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
        sample();
        if (GetTickCount() - start > 120000) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
            timedOut = true;
            break;
        }
        for (HWND box : MessageBoxesOf(process.dwProcessId)) {
            if (answered.insert(box).second) {
                char text[512] = {};
                GetDlgItemTextA(box, kMessageBoxTextId, text, sizeof text);
                boxes.push_back(text);
                sample();
            }
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CRegistry().DeleteRegNodes(kHKeyLocalMachine, kAppPathsKey);

    for (const std::string& box : boxes) {
        std::printf("  box: %s\n", box.c_str());
    }
    std::printf("exit code %lu%s\n", exitCode, timedOut ? " (ended after 120 s)" : "");
    std::printf("peak private memory %llu bytes (PeakPagefileUsage; PrivateUsage seen %llu, PeakWorkingSetSize %llu)\n",
                static_cast<unsigned long long>(std::max(peakPagefile, peakPrivate)),
                static_cast<unsigned long long>(peakPrivate), static_cast<unsigned long long>(peakWorkingSet));
    return exitCode == 0 && !timedOut ? 0 : 1;
}
