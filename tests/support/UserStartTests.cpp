// Starting Bramble and the browser with the user's own rights: the choice of the route, and the
// start itself by either route, read back from the sample Bramble's mark (its command line, its
// working folder and the process that started it).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <windows.h>

#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/UserStart.h"
#include "tests/common/PackageManifest.h"
#include "tests/common/ProcessFixture.h"
#include "tests/common/TestSupport.h"

namespace {

TEST(ChooseStartRoute, ThroughTheShellOnlyFromElevatedToANormalShell) {
    struct Case {
        RightsPicture rights;
        StartRoute route;
    };
    const Case cases[] = {
        {{true, true, false}, StartRoute::ThroughShell},  // elevated package, normal shell
        {{true, true, true}, StartRoute::Direct},         // both elevated: nothing to gain
        {{true, false, false}, StartRoute::Direct},       // no shell running: the fallback
        {{false, true, false}, StartRoute::Direct},       // the package already has the user's rights
        {{false, false, false}, StartRoute::Direct},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseStartRoute(c.rights), c.route)
            << c.rights.elevated << c.rights.shellRunning << c.rights.shellElevated;
    }
}

// The sample Bramble in a folder of its own with blanks in its path.
class StartedBramble : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryA(ToAnsi(folder_).c_str(), nullptr));
        ASSERT_TRUE(CopyFileA(ToAnsi(OnDriveZ(BRAMBLEUPD_SAMPLE_PAYLOAD_DIR "/Bramble.exe")).c_str(),
                              ToAnsi(Program()).c_str(), FALSE));
    }
    std::wstring Program() const { return folder_ + L"Bramble.exe"; }
    // The mark's lines: the command line, the working folder, the parent process id.
    std::vector<std::string> Mark() const {
        const std::wstring mark = folder_ + L"Bramble.started";
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while (GetFileAttributesA(ToAnsi(mark).c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < deadline) {
            Sleep(20);
        }
        std::vector<std::string> lines;
        const std::string text = ReadFileBytes(mark);
        for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    TempFolder temp_;
    std::wstring folder_ = temp_.File(L"Bramble Suite\\");
};

TEST_F(StartedBramble, DirectlyByItsFullPathInItsFolderWithoutArguments) {
    StartProgram(Program(), folder_, StartRoute::Direct);
    const std::vector<std::string> mark = Mark();
    ASSERT_EQ(mark.size(), 3u);
    EXPECT_EQ(mark[0], "\"" + ToAnsi(Program()) + "\"");
    EXPECT_EQ(mark[1] + "\\", ToAnsi(folder_));
    EXPECT_EQ(mark[2], std::to_string(GetCurrentProcessId()));
}

// Through the shell, Bramble is a child of the shell's process, whose rights it gets, and is
// started the same way. Wine runs no shell window here and gives every process the same rights, so
// a program of the test stands in for the shell, and only the parent can be seen.
TEST_F(StartedBramble, AsAChildOfAnotherProcessTheWayTheShellStartsIt) {
    const FixtureProcess shell(L"titled_window.exe", UniqueName(L"StandInShell"));
    ASSERT_EQ(shell.WaitForWindows(1, 60000).size(), 1u);
    try {
        StartProgramAsChildOf(shell.Id(), Program(), folder_);
    } catch (const Failure& failure) {
        FAIL() << ToAnsi(failure.Description());
    }
    const std::vector<std::string> mark = Mark();
    ASSERT_EQ(mark.size(), 3u);
    EXPECT_EQ(mark[0], "\"" + ToAnsi(Program()) + "\"");
    EXPECT_EQ(mark[1] + "\\", ToAnsi(folder_));
    EXPECT_EQ(mark[2], std::to_string(shell.Id()));
}

TEST_F(StartedBramble, AProgramThatIsNotThereIsAFailureNamingIt) {
    const std::wstring missing = folder_ + L"Missing.exe";
    const FixtureProcess shell(L"titled_window.exe", UniqueName(L"StandInShell"));
    const std::function<void()> starts[] = {[&] { StartProgram(missing, folder_, StartRoute::Direct); },
                                            [&] { StartProgramAsChildOf(shell.Id(), missing, folder_); }};
    for (const auto& start : starts) {
        try {
            start();
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_NE(failure.Description().find(missing), std::wstring::npos) << ToAnsi(failure.Description());
        }
    }
}

}  // namespace
