// The built BrambleUpd.exe run as a process of its own, in both modes, against a sample
// installation: its boxes are acknowledged and recorded by box_clicker, and what it did is read
// back from the real files, registry, processes and named event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "app/Constants.h"
#include "support/AnsiText.h"
#include "support/Handles.h"
#include "tests/common/ProcessFixture.h"
#include "tests/common/TestSupport.h"
#include "tests/e2e/EndToEnd.h"

namespace {

// Each test gets a fresh sample installation from the member initializer. The helpers bind the
// shared free functions to it.
class EndToEnd : public testing::Test {
protected:
    SampleInstallation installation{InstalledRelease()};

    void ExpectOld(const PayloadEntry& file) { ::ExpectOld(installation, file); }
    // Every entry numbered below 116 must hold the release's content, which is how these tests
    // check a complete upgrade.
    void ExpectReleaseWritten() { ExpectWrittenBefore(installation, 116); }
    bool BrambleStarted(DWORD milliseconds) { return ::BrambleStarted(installation, milliseconds); }
};

// --- the runs ------------------------------------------------------------------------------------

TEST_F(EndToEnd, SilentRunUpgradesSignalsTheCompanionEndsTheServerAndStartsBrambleAgain) {
    // The server is started before the run so the package has a Bmsvr to end; the test later waits
    // for it to exit.
    Server server(installation);
    // The companion's wait for "TsFetchEnd", ready before the package starts.
    const UniqueKernelHandle ready(CreateEventA(nullptr, TRUE, FALSE, "TsFetchEnd.ready"));
    FixtureProcess companion(L"event_waiter.exe", L"TsFetchEnd plain 120000");
    ASSERT_EQ(WaitForSingleObject(ready.Get(), kPatienceMs), WAIT_OBJECT_0);

    const RunOutcome run = RunPackage(L"silent", false);

    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM5}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitUpgraded));
    ExpectReleaseWritten();
    EXPECT_TRUE(server.Process().WaitForExit(60000)) << "Bmsvr still runs";
    ASSERT_TRUE(companion.WaitForExit(60000));
    // Exit code 1 is the companion's report that it saw the event.
    EXPECT_EQ(companion.ExitCode(), 1u) << "the companion did not see TsFetchEnd";
    ASSERT_TRUE(BrambleStarted(60000)) << "Bramble was not started again";
    // The mark must name this installation's Bramble.exe by its full ANSI path, so the program
    // started is the installed one.
    EXPECT_NE(ReadFileBytes(installation.File(L"Bramble.started")).find(ToAnsi(installation.File(L"Bramble.exe"))),
              std::string::npos);
}

TEST_F(EndToEnd, InteractiveRunClickedThroughTheUpdateButtonUpgradesWithoutRestartingBramble) {
    Server server(installation);
    // Empty arguments give interactive mode; true makes box_clicker press the update button first.
    const RunOutcome run = RunPackage(L"", true);

    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM6}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitUpgraded));
    ExpectReleaseWritten();
    EXPECT_TRUE(server.Process().WaitForExit(60000)) << "Bmsvr still runs";
    // Only one second of waiting, because no mark is expected here.
    EXPECT_FALSE(BrambleStarted(1000)) << "only silent mode starts Bramble again";
}

TEST_F(EndToEnd, InstalledVersionBelowTheRangeIsRefusedAndNothingChanges) {
    // The version is written with a line ending; the refusal must leave these exact bytes
    // untouched.
    WriteFileBytes(installation.File(L"PackVer.dat"), "2.0.105\r\n");
    Server server(installation);
    const RunOutcome run = RunPackage(L"silent", false);

    // M2 shows the version without its line ending.
    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{M2(L"2.0.105")}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitVersionTooLow));
    for (const PayloadEntry& file : Release()) {
        if (file.name == L"PackVer.dat") {
            EXPECT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")), "2.0.105\r\n");
        } else {
            ExpectOld(file);
        }
    }
    // The refusal comes before the server would be ended, so the server must still be running, not
    // merely exit later.
    EXPECT_TRUE(server.Process().IsRunning()) << "a refused run must leave the server alone";
}

TEST_F(EndToEnd, DestinationLockedAtEntry108ChangesNothing) {
    // Picked by position; the assertion stops the test if the manifest's order differs.
    const PayloadEntry& pellory = Release()[7];
    ASSERT_EQ(pellory.name, L"Pellory.exe");
    Server server(installation);
    // Declared outside the block so the outcome outlives the lock, which is released at the
    // block's end, after the run is over.
    RunOutcome run;
    {
        // Another program holds the file open and shares it with nobody.
        const UniqueFile lock(CreateFileA(ToAnsi(installation.Destination(pellory)).c_str(), GENERIC_READ, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock);
        run = RunPackage(L"silent", false);
    }

    // M7's full text is not compared, only that it names the destination, has icon 0 and the
    // package's title.
    ASSERT_EQ(run.boxes.size(), 3u);
    EXPECT_EQ(run.boxes[0], kM4);
    EXPECT_NE(run.boxes[1].text.find(installation.Destination(pellory)), std::wstring::npos)
        << "M7 does not name the file: " << ToAnsi(run.boxes[1].text);
    EXPECT_EQ(run.boxes[1].icon, 0u);
    EXPECT_EQ(run.boxes[1].title, kTitle);
    EXPECT_EQ(run.boxes[2], kM8);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitFailed));
    // Bound 101 means no entry may be new: nothing is replaced, although entries before 108 were
    // staged.
    ExpectWrittenBefore(installation, 101);
    ExpectNoFileOfThePackageLeft(installation);
    EXPECT_TRUE(BrambleStarted(60000)) << "a failed silent run still starts Bramble again";
}

// Two packages started at once: one upgrades, the other changes nothing, says that an upgrade is
// under way and does not start Bramble.
TEST_F(EndToEnd, TwoPackagesStartedAtOnceUpgradeOnce) {
    // Both runs are constructed before either Finish is called, so the two processes really
    // overlap.
    PackageRun first(L"silent", false);
    PackageRun second(L"silent", false);
    const RunOutcome one = first.Finish();
    const RunOutcome other = second.Finish();

    // Which run wins is not fixed, so the outcomes are sorted by exit code. If neither upgraded,
    // the check on the next line fails.
    const RunOutcome& upgraded = one.exitCode == static_cast<DWORD>(kExitUpgraded) ? one : other;
    const RunOutcome& refused = one.exitCode == static_cast<DWORD>(kExitUpgraded) ? other : one;
    EXPECT_EQ(upgraded.exitCode, static_cast<DWORD>(kExitUpgraded));
    EXPECT_EQ(upgraded.boxes, (std::vector<RecordedBox>{kM4, kM5}));
    EXPECT_EQ(refused.exitCode, static_cast<DWORD>(kExitAlreadyRunning));
    EXPECT_EQ(refused.boxes, (std::vector<RecordedBox>{kAlreadyRunning}));
    ExpectReleaseWritten();
    EXPECT_TRUE(BrambleStarted(60000));
}

TEST_F(EndToEnd, SecondRunOnTheUpgradedInstallationIsRefusedAsOlder) {
    const RunOutcome first = RunPackage(L"silent", false);
    ASSERT_EQ(first.exitCode, static_cast<DWORD>(kExitUpgraded));
    // The upgraded file is 8 bytes, 2.1.2 followed by three NUL bytes. The explicit length keeps
    // the NULs in the expected string.
    ASSERT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")), std::string("2.1.2\0\0\0", 8));

    const RunOutcome second = RunPackage(L"silent", false);

    // The installed version now equals the package's own target, and the gate refuses it as too
    // high with M3.
    EXPECT_EQ(second.boxes, (std::vector<RecordedBox>{M3(L"2.1.2")}));
    EXPECT_EQ(second.exitCode, static_cast<DWORD>(kExitVersionTooHigh));
    ExpectReleaseWritten();
}

}  // namespace
