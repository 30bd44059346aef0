// The sample payload's two real programs, which the end-to-end runs and the demo rely on: the
// sample Bramble.exe (release 2.1.0.2, installed 2.1.0.1) records how it was started, and the
// sample BmSvr.exe keeps a window titled "Bmsvr" until its process is terminated.
#include <gtest/gtest.h>

#include <string>

#include "support/AnsiText.h"
#include "support/CFileVer.h"
#include "support/Flag.h"
#include "tests/common/ProcessFixture.h"
#include "tests/common/TestSupport.h"

namespace {

TEST(SamplePayload, BrambleVersionsAreThoseOfTheReleaseAndOfTheInstallation) {
    const CFileVer versions;
    EXPECT_EQ(versions.GetVersion(OnDriveZ(BRAMBLEUPD_SAMPLE_PAYLOAD_DIR "/Bramble.exe"), kTrue, kTrue, kTrue, kTrue),
              L"2.1.0.2");
    EXPECT_EQ(versions.GetVersion(OnDriveZ(BRAMBLEUPD_SAMPLE_INSTALLED_BRAMBLE), kTrue, kTrue, kTrue, kTrue),
              L"2.1.0.1");
}

TEST(SamplePayload, BrambleRecordsItsCommandLineFolderAndParentBesideItself) {
    const TempFolder folder;
    const std::wstring program = folder.File(L"Bramble.exe");
    ASSERT_TRUE(CopyFileA(ToAnsi(OnDriveZ(BRAMBLEUPD_SAMPLE_PAYLOAD_DIR "/Bramble.exe")).c_str(),
                          ToAnsi(program).c_str(), FALSE));
    const FixtureProcess bramble(folder.Path(), L"Bramble.exe", L"first \"second arg\"");
    ASSERT_TRUE(bramble.WaitForExit(kPatienceMs));
    EXPECT_EQ(bramble.ExitCode(), 0u);
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_EQ(ReadFileBytes(folder.File(L"Bramble.started")), "\"" + ToAnsi(program) + "\" first \"second arg\"\r\n" +
                                                                  current + "\r\n" +
                                                                  std::to_string(GetCurrentProcessId()) + "\r\n");
}

TEST(SamplePayload, ServerKeepsAWindowTitledBmsvrUntilTerminated) {
    const FixtureProcess server(OnDriveZ(BRAMBLEUPD_SAMPLE_PAYLOAD_DIR "/"), L"BmSvr.exe", L"");
    HWND window = nullptr;
    WaitUntil([&] { return (window = FindWindowA(nullptr, "Bmsvr")) != nullptr; });
    ASSERT_NE(window, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    EXPECT_EQ(owner, server.Id());
    // It stays until terminated (the guard ends it); a short look is enough, slowness cannot end it.
    EXPECT_FALSE(server.WaitForExit(1000));
}

}  // namespace
