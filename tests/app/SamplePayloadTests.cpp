// The sample payload's two real programs, which the end-to-end runs and the demo rely on: the
// sample Bramble.exe (release 2.1.0.2, installed 2.1.0.1) records how it was started, and the
// sample BmSvr.exe keeps a window titled "Bmsvr" until its process is terminated.
#include <gtest/gtest.h>

#include <string>

#include "support/AnsiText.h"
#include "support/CFileVer.h"
#include "support/Flag.h"
#include "support/Handles.h"
#include "tests/common/TestSupport.h"

namespace {

std::wstring OnDriveZ(const std::string& path) {
    std::wstring result = L"Z:" + FromAnsi(path);
    for (wchar_t& c : result) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return result;
}

// A started process, terminated (by its id's handle) if it is still running when the test ends.
class StartedProcess {
public:
    explicit StartedProcess(const std::wstring& commandLine) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        std::string line = ToAnsi(commandLine);
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            process_.Reset(info.hProcess);
            id_ = info.dwProcessId;
        }
    }
    ~StartedProcess() {
        if (process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.Get(), 1);
            WaitForSingleObject(process_.Get(), 5000);
        }
    }
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    bool Started() const { return static_cast<bool>(process_); }
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_.Get(); }

private:
    UniqueKernelHandle process_;
    DWORD id_ = 0;
};

TEST(SamplePayload, BrambleVersionsAreThoseOfTheReleaseAndOfTheInstallation) {
    const CFileVer versions;
    EXPECT_EQ(versions.GetVersion(OnDriveZ(BRAMBLEUPD_SAMPLE_PAYLOAD_DIR "/Bramble.exe"), kTrue, kTrue, kTrue, kTrue),
              L"2.1.0.2");
    EXPECT_EQ(versions.GetVersion(OnDriveZ(BRAMBLEUPD_SAMPLE_INSTALLED_BRAMBLE), kTrue, kTrue, kTrue, kTrue),
              L"2.1.0.1");
}

TEST(SamplePayload, BrambleRecordsItsCommandLineBesideItself) {
    const TempFolder folder;
    const std::wstring program = folder.File(L"Bramble.exe");
    ASSERT_TRUE(CopyFileA(ToAnsi(OnDriveZ(BRAMBLEUPD_SAMPLE_PAYLOAD_DIR "/Bramble.exe")).c_str(),
                          ToAnsi(program).c_str(), FALSE));
    const std::wstring commandLine = L"\"" + program + L"\" first \"second arg\"";
    const StartedProcess bramble(commandLine);
    ASSERT_TRUE(bramble.Started());
    ASSERT_EQ(WaitForSingleObject(bramble.Handle(), 10000), WAIT_OBJECT_0);
    DWORD exitCode = 99;
    GetExitCodeProcess(bramble.Handle(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(ReadFileBytes(folder.File(L"Bramble.started")), ToAnsi(commandLine));
}

TEST(SamplePayload, ServerKeepsAWindowTitledBmsvrUntilTerminated) {
    const StartedProcess server(L"\"" + OnDriveZ(BRAMBLEUPD_SAMPLE_PAYLOAD_DIR "/BmSvr.exe") + L"\"");
    ASSERT_TRUE(server.Started());
    HWND window = nullptr;
    for (int i = 0; i < 200 && window == nullptr; ++i) {
        window = FindWindowA(nullptr, "Bmsvr");
        if (window == nullptr) {
            Sleep(50);
        }
    }
    ASSERT_NE(window, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    EXPECT_EQ(owner, server.Id());
    // It stays until terminated (the guard ends it).
    EXPECT_EQ(WaitForSingleObject(server.Handle(), 1000), static_cast<DWORD>(WAIT_TIMEOUT));
}

}  // namespace
