// The built BrambleUpd.exe run the way a deployment tool runs it: quiet (no window, no box, the
// outcome in the exit code and the log), without restarting Bramble, asking for its usage, or with
// a switch it does not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "app/CommandLine.h"
#include "app/Constants.h"
#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "tests/common/TestSupport.h"
#include "tests/e2e/EndToEnd.h"

namespace {

// Each test gets a fresh installation of the installed release and its own log folder; the log's
// file name holds a blank, so each /log switch quotes it.
class Deployment : public testing::Test {
protected:
    SampleInstallation installation{InstalledRelease()};
    TempFolder logs;
    std::wstring log = logs.File(L"deploy log.txt");

    void ExpectLogged(const std::wstring& part) const {
        // The whole log is read again at each check, so a check sees everything the run wrote.
        EXPECT_NE(ReadUtf8File(log).find(part), std::wstring::npos) << "the log lacks: " << ToAnsi(part);
    }
    void ExpectNothingChanged() const {
        // Shared by the runs that must not upgrade.
        ExpectWrittenBefore(installation, 101);
        ExpectNoFileOfThePackageLeft(installation);
    }
};

TEST_F(Deployment, AQuietSuccessShowsNothingWritesEverythingAndLogsEachFile) {
    // The old release's server runs first, so the quiet run has it to stop; the test later expects
    // it to have ended.
    Server server(installation);
    const RunOutcome run = RunPackage(L"/quiet /log=\"" + log + L"\"", false);

    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitUpgraded));
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(run.windows.empty()) << "a quiet run showed " << ToAnsi(*run.windows.begin());
    ExpectWrittenBefore(installation, 116);
    EXPECT_TRUE(server.Process().WaitForExit(60000)) << "Bmsvr still runs";
    EXPECT_TRUE(BrambleStarted(installation, 60000)) << "a quiet run starts Bramble again";
    for (const PayloadEntry& entry : Release()) {
        ExpectLogged(L"Replaced " + installation.Destination(entry));
    }
    ExpectLogged(L"Mode: quiet");
    // Icon 64 is MB_ICONINFORMATION; in a quiet run the message goes to the log instead of a box.
    ExpectLogged(L"Message (icon 64, information): Aggiornamento concluso con successo.");
    ExpectLogged(L"Exit code 0: upgraded");
}

TEST_F(Deployment, AQuietRefusalEndsWithItsCodeAndLogsItsMessage) {
    // A version below the gate's lower bound, so the run refuses.
    WriteFileBytes(installation.File(L"PackVer.dat"), "2.0.105");
    const RunOutcome run = RunPackage(L"/quiet /log=\"" + log + L"\"", false);

    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitVersionTooLow));
    EXPECT_TRUE(run.boxes.empty());
    ExpectLogged(L"Version gate: below 2.0.106 to 2.1.1, refused");
    ExpectLogged(L"La versione installata su questo computer (2.0.105) è troppo bassa");
    ExpectLogged(L"Exit code 3");
}

TEST_F(Deployment, AQuietRunWithADestinationHeldOpenChangesNothingAndLogsWhichAndWhy) {
    const PayloadEntry& pellory = ReleaseFile(L"Pellory.exe");
    const std::wstring destination = installation.Destination(pellory);
    RunOutcome run;
    {
        // Share mode 0 keeps the run from opening Pellory.exe while this scope lasts; the handle
        // closes before the checks so they can read the file.
        const UniqueFile lock(
            CreateFileA(ToAnsi(destination).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(lock);
        run = RunPackage(L"/quiet /log=\"" + log + L"\"", false);
    }
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitFailed));
    EXPECT_TRUE(run.boxes.empty());
    ExpectNothingChanged();
    // The log gives the Windows error text of the sharing violation and then the destination it
    // hit.
    ExpectLogged(SystemErrorText(ERROR_SHARING_VIOLATION) + L" / " + destination);
    ExpectLogged(L"Aggiornamento non effettuato.");
    ExpectLogged(L"Exit code 1");
}

TEST_F(Deployment, NoRestartLeavesBrambleStopped) {
    // Not quiet, so the boxes are recorded, kM4 then kM5.
    const RunOutcome run = RunPackage(L"silent /NORESTART", false);
    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM5}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitUpgraded));
    ExpectWrittenBefore(installation, 116);
    // A short wait is enough, as the check is that Bramble does not start.
    EXPECT_FALSE(BrambleStarted(installation, 3000)) << "Bramble was started again";
}

TEST_F(Deployment, UsageAndUnknownSwitchesDoNothingElse) {
    struct Case {
        const char* label;
        std::wstring line;
        DWORD exitCode;
        RecordedBox box;
    };
    // /? and /Help give the usage with icon 64 and the upgraded code, even after silent; an
    // unknown switch names itself before the usage, with icon 48 (MB_ICONEXCLAMATION) and the
    // bad-command-line code.
    const Case cases[] = {
        {"question mark", L"/?", kExitUpgraded, {UsageText(), kTitle, 64}},
        {"help with silent", L"silent /Help", kExitUpgraded, {UsageText(), kTitle, 64}},
        {"unknown switch",
         L"silent /force",
         kExitBadCommandLine,
         {L"Unknown switch /force\r\n\r\n" + UsageText(), kTitle, 48}},
    };
    for (const Case& c : cases) {
        const RunOutcome run = RunPackage(c.line, false);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.label;
        EXPECT_EQ(run.boxes, std::vector<RecordedBox>{c.box}) << c.label;
        // Checked after every case, not only at the end.
        ExpectNothingChanged();
    }
    // After all three runs Bramble must still not have started.
    EXPECT_FALSE(BrambleStarted(installation, 1000));
}

TEST_F(Deployment, ALogThatCannotBeWrittenDoesNotChangeTheOutcome) {
    // Opening the log then fails, and the run must still upgrade and show no box.
    ASSERT_TRUE(CreateDirectoryA(ToAnsi(log).c_str(), nullptr));  // a folder stands at the log's path
    const RunOutcome run = RunPackage(L"/quiet /log=\"" + log + L"\"", false);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitUpgraded));
    EXPECT_TRUE(run.boxes.empty());
    ExpectWrittenBefore(installation, 116);
}

}  // namespace
