// A DLL named like a system DLL, planted beside the package or in the folder it is started from,
// must never be loaded: the package reads Bramble's version resource through version.dll, which
// Windows does not count among its KnownDLLs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/AnsiText.h"
#include "support/CRegistry.h"
#include "support/Handles.h"
#include "tests/common/ProcessWindows.h"
#include "tests/common/TestSupport.h"

namespace {

const std::wstring kAppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Bramble.exe";

bool Exists(const std::wstring& path) { return GetFileAttributesA(ToAnsi(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void CopyOrFail(const std::wstring& from, const std::wstring& to) {
    ASSERT_TRUE(CopyFileA(ToAnsi(from).c_str(), ToAnsi(to).c_str(), FALSE))
        << ToAnsi(from) << " -> " << ToAnsi(to) << ": error " << GetLastError();
}

struct ProcessRun {
    DWORD exitCode = STILL_ACTIVE;
    std::vector<std::wstring> boxes;  // texts of the message boxes acknowledged
};

// Starts `program` with `arguments` in `currentFolder`, answers each of its message boxes with OK
// and waits for it to end; a process still running after the time limit is ended by its id.
ProcessRun RunToEnd(const std::wstring& program, const std::wstring& arguments, const std::wstring& currentFolder) {
    ProcessRun run;
    std::string commandLine = "\"" + ToAnsi(program) + "\" " + ToAnsi(arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(ToAnsi(program).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        ToAnsi(currentFolder).c_str(), &startup, &started)) {
        ADD_FAILURE() << "cannot start " << ToAnsi(program) << ": error " << GetLastError();
        return run;
    }
    CloseHandle(started.hThread);
    const UniqueKernelHandle process(started.hProcess);
    std::set<HWND> answered;
    const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
    while (WaitForSingleObject(process.Get(), 50) == WAIT_TIMEOUT) {
        if (GetTickCount64() >= deadline) {
            TerminateProcess(process.Get(), 99);
            WaitForSingleObject(process.Get(), kPatienceMs);
            ADD_FAILURE() << ToAnsi(program) << " did not end within " << kPatienceMs << " ms";
            return run;
        }
        for (HWND box : MessageBoxesOf(started.dwProcessId)) {
            if (answered.insert(box).second) {
                char text[1024] = {};
                GetDlgItemTextA(box, kMessageBoxTextId, text, sizeof text);
                run.boxes.push_back(FromAnsi(text));
            }
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
    }
    GetExitCodeProcess(process.Get(), &run.exitCode);
    return run;
}

// Wine prefers its own built-in version.dll to any file of that name, so by default it never loads
// a planted one. Windows loads the file the search finds first; the probe is told to do the same
// ("native, then built-in") through Wine's per-program settings, so that it shows the planted DLL
// being loaded when nothing prevents it. (The environment does not reach a program started by
// another, and BrambleUpd cannot be run this way: Wine's own user32.dll, unlike Windows', imports
// version.dll, so every Windows program would take the planted one at start-up.)
class WindowsLoadOrderForVersionDll {
public:
    WindowsLoadOrderForVersionDll() {
        for (const char* program : kPrograms) {
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyOf(program).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr) == ERROR_SUCCESS) {
                static constexpr char kNativeFirst[] = "native,builtin";
                RegSetValueExA(key, "version", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNativeFirst),
                               sizeof kNativeFirst);
                RegCloseKey(key);
            }
        }
    }
    ~WindowsLoadOrderForVersionDll() {
        for (const char* program : kPrograms) {
            RegDeleteKeyA(HKEY_CURRENT_USER, KeyOf(program).c_str());
            RegDeleteKeyA(HKEY_CURRENT_USER, (std::string("Software\\Wine\\AppDefaults\\") + program).c_str());
        }
    }
    WindowsLoadOrderForVersionDll(const WindowsLoadOrderForVersionDll&) = delete;
    WindowsLoadOrderForVersionDll& operator=(const WindowsLoadOrderForVersionDll&) = delete;

    static constexpr const char* kPrograms[] = {"probe.exe"};

private:
    static std::string KeyOf(const char* program) {
        return std::string("Software\\Wine\\AppDefaults\\") + program + "\\DllOverrides";
    }
};

// A folder for the program, a folder it is started from, each holding a planted version.dll, and
// an installation whose Bramble.exe (file version 2.1.0.106, read as 2.1.106) is refused as newer
// than the package: the version resource is read, nothing is written.
class PlantedVersionDll : public testing::Test {
protected:
    void SetUp() override {
        for (const std::wstring& folder : {ProgramFolder(), CurrentFolder(), InstallFolder()}) {
            ASSERT_TRUE(CreateDirectoryA(ToAnsi(folder).c_str(), nullptr));
        }
        for (const std::wstring& folder : {ProgramFolder(), CurrentFolder()}) {
            CopyOrFail(TestBinFolder() + L"planted_version.dll", folder + L"version.dll");
        }
        CopyOrFail(TestBinFolder() + L"ver_2_1_0_106.exe", InstallFolder() + L"Bramble.exe");
        ASSERT_EQ(CRegistry().WriteString(kHKeyLocalMachine, kAppPathsKey, L"", InstallFolder() + L"Bramble.exe"), 0);
    }
    void TearDown() override { CRegistry().DeleteRegNodes(kHKeyLocalMachine, kAppPathsKey); }

    std::wstring ProgramFolder() const { return temp_.File(L"download\\"); }
    std::wstring CurrentFolder() const { return temp_.File(L"current\\"); }
    std::wstring InstallFolder() const { return temp_.File(L"Bramble\\"); }
    bool LoadedBesideProgram() const { return Exists(ProgramFolder() + L"planted.loaded"); }
    bool LoadedFromCurrentFolder() const { return Exists(CurrentFolder() + L"planted.loaded"); }

    TempFolder temp_;
};

// The control: without the restriction a program loads the planted DLL from its own folder, so
// the mark is a real witness; with the restriction set as BrambleUpd sets it, it does not.
TEST_F(PlantedVersionDll, ProbeShowsThePlantedDllIsTakenWithoutTheRestrictionOnly) {
    const struct {
        const wchar_t* search;
        bool plantedLoaded;
    } cases[] = {{L"plain", true}, {L"system32", false}};
    const WindowsLoadOrderForVersionDll nativeFirst;
    for (const auto& c : cases) {
        SCOPED_TRACE(ToAnsi(c.search));
        DeleteFileA(ToAnsi(ProgramFolder() + L"planted.loaded").c_str());
        CopyOrFail(TestBinFolder() + L"dll_search_probe.exe", ProgramFolder() + L"probe.exe");
        const ProcessRun run = RunToEnd(ProgramFolder() + L"probe.exe", c.search, CurrentFolder());
        EXPECT_EQ(run.exitCode, 0u) << "version.dll was not loaded at all";
        EXPECT_EQ(LoadedBesideProgram(), c.plantedLoaded);
        EXPECT_FALSE(LoadedFromCurrentFolder());
    }
}

// With Wine's own load order, as the package runs here. Its defence on Windows is that it imports
// only KnownDLLs (checked on both builds by the image tests) and loads version.dll from the system
// folder alone, which the probe shows Wine honours.
TEST_F(PlantedVersionDll, PackageReadsTheVersionWithoutLoadingAPlantedDll) {
    CopyOrFail(OnDriveZ(BRAMBLEUPD_EXE), ProgramFolder() + L"BrambleUpd.exe");
    const ProcessRun run = RunToEnd(ProgramFolder() + L"BrambleUpd.exe", L"silent", CurrentFolder());
    // Refused as newer than the package (exit code 4): the version came from the real version.dll.
    EXPECT_EQ(run.exitCode, 4u);
    ASSERT_FALSE(run.boxes.empty());
    EXPECT_NE(run.boxes[0].find(L"(2.1.106)"), std::wstring::npos) << ToAnsi(run.boxes[0]);
    EXPECT_FALSE(LoadedBesideProgram()) << "version.dll beside the package was loaded";
    EXPECT_FALSE(LoadedFromCurrentFolder()) << "version.dll in the current folder was loaded";
}

}  // namespace
