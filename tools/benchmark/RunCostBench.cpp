// The cost of a silent run of a built BrambleUpd.exe beyond the pauses its procedure must make.
//   bench_runcost <BrambleUpd.exe> <installed Bramble.exe> <minimal GUI program> <work folder> [rounds]
// 1. The pauses: the upgrade procedure of this program (the same sources and payload as the
//    package) runs once in-process on a fresh sample installation, silent, with no server
//    running, its sleeps recorded instead of slept; their sum is what any silent success waits.
// 2. The package itself, started silently on a fresh installation each round with no server
//    running, each message box answered with OK at once: wall time from start to exit.
// 3. The minimal GUI program, started and left to end by itself: wall time from start to exit.
// Prints the best and the median round of each, what the package spends beyond its pauses, and
// that as a ratio to the minimal program.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Upgrade.h"
#include "support/AnsiText.h"
#include "support/CRegistry.h"
#include "support/Seams.h"
#include "tests/common/ProcessWindows.h"

namespace {

const std::wstring kAppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Bramble.exe";

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A Bramble installation of the given Bramble.exe in a new folder under `work`, registered under
// App Paths where the package looks; "" when it cannot be made.
std::string MakeInstallation(const std::string& work, const std::string& installedBramble, int round) {
    const std::string folder =
        work + "\\Bramble " + std::to_string(GetTickCount()) + "-" + std::to_string(round) + "\\";
    if (!CreateDirectoryA(folder.c_str(), nullptr) ||
        !CopyFileA(installedBramble.c_str(), (folder + "Bramble.exe").c_str(), FALSE)) {
        std::fprintf(stderr, "bench_runcost: cannot make the installation %s (error %lu)\n", folder.c_str(),
                     GetLastError());
        return {};
    }
    CRegistry().WriteString(kHKeyLocalMachine, kAppPathsKey, L"", FromAnsi(folder + "Bramble.exe"));
    return folder;
}

// The procedure's host for a run in this process: its boxes are taken as acknowledged.
class QuietHost : public UpgradeHost {
public:
    explicit QuietHost(HWND scanStart) : scanStart_(scanStart) {}
    void ShowMessage(const std::wstring&, uint32_t) override {}
    void SetBusy(bool) override {}
    HWND ScanStartWindow() const override { return scanStart_; }

private:
    HWND scanStart_;
};

// Starts `program` with `arguments` and waits for its end, answering its message boxes with OK;
// the wall time in milliseconds, or a negative value when it did not start or end well.
double TimedRun(const std::string& program, const std::string& arguments, DWORD* exitCode) {
    std::string commandLine = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "bench_runcost: cannot start %s (error %lu)\n", program.c_str(), GetLastError());
        return -1;
    }
    CloseHandle(process.hThread);
    std::set<HWND> answered;
    const ULONGLONG deadline = GetTickCount64() + 120000;
    bool ended = true;
    while (WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
        if (GetTickCount64() > deadline) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
            ended = false;
            break;
        }
        for (HWND box : MessageBoxesOf(process.dwProcessId)) {
            if (answered.insert(box).second) {
                PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
        }
    }
    QueryPerformanceCounter(&end);
    GetExitCodeProcess(process.hProcess, exitCode);
    CloseHandle(process.hProcess);
    return ended ? Milliseconds(start, end) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: bench_runcost <BrambleUpd.exe> <installed Bramble.exe> <minimal GUI program> <work "
                     "folder> [rounds]\n");
        return 2;
    }
    const std::string package = argv[1], installedBramble = argv[2], minimal = argv[3], work = argv[4];
    const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;
    CreateDirectoryA(work.c_str(), nullptr);

    // 1. The pauses, recorded in a run of the procedure itself.
    std::vector<int32_t> pauses;
    int procedureExit = -1;
    {
        if (MakeInstallation(work, installedBramble, 0).empty()) {
            return 1;
        }
        // Where the search for Bramble's server starts, as the package's own window is.
        const HWND window = CreateWindowExA(0, "STATIC", "bench_runcost", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                            GetModuleHandleA(nullptr), nullptr);
        QuietHost host(window);
        const ScopedSleepSeam recordSleeps([&](int32_t milliseconds) { pauses.push_back(milliseconds); });
        procedureExit = RunUpgradeProcedure(host, UpgradeOptions{true, true});
        DestroyWindow(window);
        CRegistry().DeleteRegNodes(kHKeyLocalMachine, kAppPathsKey);
    }
    double pauseSum = 0;
    std::map<int32_t, int, std::greater<>> pauseCounts;
    for (const int32_t pause : pauses) {
        pauseSum += pause;
        ++pauseCounts[pause];
    }
    std::string pauseList;
    for (const auto& [milliseconds, count] : pauseCounts) {
        pauseList += (pauseList.empty() ? "" : " + ") + std::to_string(count) + " x " + std::to_string(milliseconds);
    }
    std::printf("pauses of a silent success with no server (its sleeps, recorded in-process; exit code %d):\n",
                procedureExit);
    std::printf("  %zu sleeps, %.0f ms = %s ms\n", pauses.size(), pauseSum, pauseList.c_str());

    // 2. The package, from start to exit.
    std::vector<double> runs;
    for (int round = 1; round <= rounds; ++round) {
        if (MakeInstallation(work, installedBramble, round).empty()) {
            return 1;
        }
        DWORD exitCode = 0;
        const double elapsed = TimedRun(package, "silent", &exitCode);
        CRegistry().DeleteRegNodes(kHKeyLocalMachine, kAppPathsKey);
        if (elapsed < 0 || exitCode != 0) {
            std::fprintf(stderr, "bench_runcost: the silent run did not succeed (exit code %lu)\n", exitCode);
            return 1;
        }
        runs.push_back(elapsed);
    }
    // 3. The minimal GUI program, from start to exit.
    std::vector<double> minimalRuns;
    for (int round = 1; round <= rounds; ++round) {
        DWORD exitCode = 0;
        const double elapsed = TimedRun(minimal, "", &exitCode);
        if (elapsed < 0 || exitCode != 0) {
            std::fprintf(stderr, "bench_runcost: the minimal GUI program did not end well (exit code %lu)\n", exitCode);
            return 1;
        }
        minimalRuns.push_back(elapsed);
    }
    const double bestRun = *std::min_element(runs.begin(), runs.end()), medianRun = Median(runs);
    const double bestMinimal = *std::min_element(minimalRuns.begin(), minimalRuns.end());
    const double medianMinimal = Median(minimalRuns);
    std::printf("silent success, start to exit:          best %.0f ms, median %.0f ms of %d rounds\n", bestRun,
                medianRun, rounds);
    std::printf("  beyond its pauses:                    best %.0f ms, median %.0f ms\n", bestRun - pauseSum,
                medianRun - pauseSum);
    std::printf("minimal GUI program, start to exit:     best %.0f ms, median %.0f ms of %d rounds\n", bestMinimal,
                medianMinimal, rounds);
    std::printf("beyond the pauses / minimal GUI program: %.1f best to best, %.1f median to median\n",
                (bestRun - pauseSum) / bestMinimal, (medianRun - pauseSum) / medianMinimal);
    return procedureExit == 0 ? 0 : 1;
}
