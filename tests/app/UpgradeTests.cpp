#include <gtest/gtest.h>

#include <functional>

#include "app/FMain.h"
#include "support/AnsiText.h"
#include "support/Handles.h"
#include "support/TessCommon.h"
#include "tests/app/UpgradeTestSupport.h"
#include "tests/common/ExpectedBoxes.h"
#include "tests/common/ProcessFixture.h"

namespace {

// The sleeps of the companion signalling: three signal rounds of 500 ms and ten times 10 ms.
std::vector<int32_t> SignallingSleeps() {
    std::vector<int32_t> sleeps;
    for (int round = 0; round < 3; ++round) {
        sleeps.push_back(500);
        sleeps.insert(sleeps.end(), 10, 10);
    }
    return sleeps;
}

std::vector<int32_t> Concat(std::vector<int32_t> a, const std::vector<int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct RunResult {
    std::vector<RecordedBox> boxes;
    std::vector<int32_t> sleeps;
    int exitCode;
    bool closed;
};

// Runs the load event with `commandLine`; in interactive mode, clicks the update button.
// `onBox` runs inside each message box, while the run is under way.
RunResult RunPackage(const std::wstring& commandLine,
                     const std::function<void(FMain&, const std::wstring&)>& onBox = {}) {
    RunResult result;
    FMain form;
    ScopedMessageBoxSeam boxes([&](HWND, const std::wstring& text, const std::wstring& title, uint32_t icon) {
        result.boxes.push_back({text, title, icon});
        if (onBox) {
            onBox(form, text);
        }
    });
    ScopedSleepSeam sleeps([&](int32_t milliseconds) { result.sleeps.push_back(milliseconds); });
    form.Load(commandLine);
    if (form.IsOpen()) {
        EXPECT_FALSE(form.Silent);
        SendMessageA(form.UpdateButton(), BM_CLICK, 0, 0);
    } else {
        EXPECT_TRUE(form.Silent);
    }
    result.exitCode = form.ExitCode();
    result.closed = !form.IsOpen();
    return result;
}

class Upgrade : public ::testing::Test {
protected:
    SampleInstallation installation;

    void SetPackVer(const std::string& bytes) { WriteFileBytes(installation.File(L"PackVer.dat"), bytes); }
    void PutInstalledBramble(const std::wstring& fixture) {
        ASSERT_TRUE(CopyFileA(ToAnsi(TestBinFolder() + fixture).c_str(),
                              ToAnsi(installation.File(L"Bramble.exe")).c_str(), FALSE));
    }
    void ExpectPackageWritten() {
        for (const PayloadEntry& entry : CarriedPackage()) {
            EXPECT_EQ(ReadFileBytes(installation.Destination(entry)), entry.content) << entry.number;
        }
    }
    void ExpectNothingWritten() {
        for (const PayloadEntry& entry : CarriedPackage()) {
            if (entry.name != L"PackVer.dat" && entry.name != L"Bramble.exe") {
                EXPECT_EQ(GetFileAttributesA(ToAnsi(installation.Destination(entry)).c_str()), INVALID_FILE_ATTRIBUTES)
                    << entry.number;
            }
        }
    }
};

// --- start-up ---------------------------------------------------------------------------------

TEST(StartUp, OnlyTheWordSilentSelectsSilentMode) {
    for (const wchar_t* line : {L"silent", L"SILENT", L"Silent", L"  silent  ", L" sIlEnT"}) {
        EXPECT_TRUE(IsSilentCommandLine(line)) << ToAnsi(line);
    }
    for (const wchar_t* line : {L"", L"silent now", L"/silent", L"-silent", L"\tsilent", L"silently", L"s i l e n t"}) {
        EXPECT_FALSE(IsSilentCommandLine(line)) << ToAnsi(line);
    }
}

TEST(StartUp, InteractiveModeWaitsWithItsButton) {
    BoxRecorder boxes;
    FMain form;
    form.Load(L"");
    ASSERT_TRUE(form.IsOpen());
    EXPECT_FALSE(form.Silent);
    EXPECT_FALSE(IsWindowVisible(form.Hwnd())) << "shown only after the load event";
    char caption[64] = {};
    GetWindowTextA(form.UpdateButton(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Aggiorna");
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(form.ExitCode(), kExitNotRun);
}

// --- no installation --------------------------------------------------------------------------

TEST_F(Upgrade, NoRegistrationIsReportedAndTheWindowCloses) {
    installation.Unregister();
    const RunResult run = RunPackage(L"");
    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM1}));
    EXPECT_TRUE(run.sleeps.empty());
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.exitCode, kExitNoInstallation);
}

TEST_F(Upgrade, SilentRunWithoutInstallationStartsNoProgramFromTheCurrentFolder) {
    installation.Unregister();
    // A program of that name in the current folder must not be taken for Bramble.
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    ASSERT_TRUE(SetCurrentDirectoryA(ToAnsi(installation.Folder()).c_str()));
    ASSERT_TRUE(CopyFileA(ToAnsi(TestBinFolder() + L"record_args.exe").c_str(), "Bramble.exe", FALSE));
    const RunResult run = RunPackage(L"silent");
    SetCurrentDirectoryA(current);

    ASSERT_EQ(run.boxes.size(), 3u);
    EXPECT_EQ(run.boxes[0], kM1);
    EXPECT_NE(run.boxes[1].text.find(L"Bramble.exe"), std::wstring::npos) << ToAnsi(run.boxes[1].text);
    EXPECT_EQ(run.boxes[1].icon, 0u);
    EXPECT_EQ(run.boxes[2], kM8);
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.exitCode, kExitNoInstallation);
}

TEST_F(Upgrade, AppPathsValueThatCannotNameAFolderIsNoInstallation) {
    SetPackVer("2.1.2");  // would give M3 if the folder were found
    struct Case {
        std::wstring value;
        bool found;
    };
    // The value is read with 200 bytes: 199 characters come back, 200 read as absent.
    const std::wstring padded = installation.Folder() + std::wstring(199 - installation.Folder().size(), L'x');
    const std::wstring exactFolder = padded.substr(0, padded.size() - 12) + L"\\Bramble.exe";
    ASSERT_EQ(exactFolder.size(), 199u);
    const std::wstring folder199 = exactFolder.substr(0, exactFolder.size() - 11);
    ASSERT_TRUE(CreateDirectoryA(ToAnsi(folder199).c_str(), nullptr));
    WriteFileBytes(folder199 + L"PackVer.dat", "2.1.2");

    const Case cases[] = {{exactFolder, true}, {exactFolder + L"x", false}, {L"Bramble.exe", false}, {L"", false}};
    for (const Case& c : cases) {
        installation.Register(c.value);
        const RunResult run = RunPackage(L"");
        EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{c.found ? M3(L"2.1.2") : kM1})) << c.value.size();
    }
    RemoveTree(folder199.substr(0, folder199.size() - 1));
}

// --- the version gate -------------------------------------------------------------------------

struct GateCase {
    const char* label;
    std::string packVer;
    std::wstring shown;  // the version in the refusal, or empty when the gate passes
    bool tooLow;
};

class VersionGate : public Upgrade, public ::testing::WithParamInterface<GateCase> {};

TEST_P(VersionGate, RefusesOutsideTheRangeAndPassesInside) {
    const GateCase& c = GetParam();
    installation.Register();
    SetPackVer(c.packVer);
    const RunResult run = RunPackage(L"");
    if (c.shown.empty()) {
        EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM6}));
        EXPECT_EQ(run.exitCode, kExitUpgraded);
        ExpectPackageWritten();
    } else {
        EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{c.tooLow ? M2(c.shown) : M3(c.shown)}));
        EXPECT_EQ(run.exitCode, c.tooLow ? kExitVersionTooLow : kExitVersionTooHigh);
        EXPECT_TRUE(run.sleeps.empty());
        ExpectNothingWritten();
    }
    EXPECT_TRUE(run.closed);
}

INSTANTIATE_TEST_SUITE_P(
    PackVer, VersionGate,
    ::testing::Values(GateCase{"below the range", "2.0.105", L"2.0.105", true},
                      GateCase{"lowest accepted", "2.0.106", L"", false}, GateCase{"two parts", "2.1", L"", false},
                      GateCase{"highest accepted", "2.1.1", L"", false},
                      GateCase{"fourth part not compared", "2.1.1.9", L"", false},
                      GateCase{"above the range", "2.1.2", L"2.1.2", false},
                      // only the first line counts; a line feed alone does not end it
                      GateCase{"only the first line counts", "2.0.99\r\n2.1.1\r\n", L"2.0.99", true},
                      // line feeds inside a part are skipped: the third part reads 12
                      GateCase{"line feed inside a part", "2.1.1\n2.0.1", L"2.1.1\n2.0.1", false},
                      GateCase{"empty first line passes", "\r\n", L"", false},
                      // shown without its zero characters
                      GateCase{"package version file", std::string("2.1.2\0\0\0", 8), L"2.1.2", false}),
    NamedByLabel());

TEST_F(Upgrade, PackVerWinsOverTheProgramsOwnVersion) {
    installation.Register();
    PutInstalledBramble(L"ver_2_1_0_106.exe");  // reads 2.1.106: too high on its own
    SetPackVer("2.1.1");
    EXPECT_EQ(RunPackage(L"").boxes, (std::vector<RecordedBox>{kM4, kM6}));
}

TEST_F(Upgrade, WithoutPackVerTheProgramsFirstSecondAndFourthNumbersCount) {
    installation.Register();
    PutInstalledBramble(L"ver_2_1_0_106.exe");
    EXPECT_EQ(RunPackage(L"").boxes, (std::vector<RecordedBox>{M3(L"2.1.106")}));
}

TEST_F(Upgrade, AnInstallationWithoutAnyVersionIsUpgraded) {
    installation.Register();
    PutInstalledBramble(L"ver_none.exe");
    EXPECT_EQ(RunPackage(L"").boxes, (std::vector<RecordedBox>{kM4, kM6}));
    ExpectPackageWritten();
}

TEST_F(Upgrade, EmptyPackVerTakesTheFailurePath) {
    installation.Register();
    SetPackVer("");
    const RunResult run = RunPackage(L"");
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].icon, 0u);
    EXPECT_EQ(run.boxes[0].title, kTitle);
    EXPECT_NE(run.boxes[0].text.find(L"past end of file"), std::wstring::npos) << ToAnsi(run.boxes[0].text);
    EXPECT_NE(run.boxes[0].text.find(L"PackVer.dat"), std::wstring::npos);
    EXPECT_EQ(run.boxes[1], kM8);
    EXPECT_EQ(run.exitCode, kExitFailed);
    EXPECT_TRUE(run.closed);
}

// --- the run ----------------------------------------------------------------------------------

TEST_F(Upgrade, InteractiveRunWithoutServerTriesThreeTimes) {
    installation.Register();
    SetPackVer("2.0.106");
    const RunResult run = RunPackage(L"");
    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM6}));
    EXPECT_EQ(run.sleeps, (std::vector<int32_t>{1000, 1000, 1000, 2000}));
    EXPECT_EQ(run.exitCode, kExitUpgraded);
    EXPECT_TRUE(run.closed);
}

TEST_F(Upgrade, SilentRunSignalsTerminatesWritesAndStartsBrambleAgain) {
    installation.Register();
    SetPackVer("2.1.1");
    // Bramble's server, started before the package's window: below it in the Z-order.
    FixtureProcess server(L"titled_window.exe", L"Bmsvr");
    ASSERT_EQ(server.WaitForWindows(1).size(), 1u);
    // The companion, waiting for its event.
    FixtureProcess companion(L"event_waiter.exe", L"TsFetchEnd istrigged 10000");
    const UniqueKernelHandle ready(CreateEventA(nullptr, TRUE, FALSE, "TsFetchEnd.ready"));
    ASSERT_EQ(WaitForSingleObject(ready.Get(), 5000), WAIT_OBJECT_0);

    const RunResult run = RunPackage(L"silent");
    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM5}));
    EXPECT_EQ(run.sleeps, Concat(SignallingSleeps(), {3000, 2000})) << "the first termination attempt succeeds";
    EXPECT_EQ(run.exitCode, kExitUpgraded);
    EXPECT_TRUE(run.closed);
    EXPECT_TRUE(server.WaitForExit(5000)) << "the server was not terminated";
    ASSERT_TRUE(companion.WaitForExit(5000));
    EXPECT_EQ(companion.ExitCode(), 1u) << "the companion did not see its event";
    ExpectPackageWritten();
    EXPECT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")), std::string("2.1.2\0\0\0", 8));

    // Bramble, started again from its folder, leaves its mark.
    const std::wstring marker = installation.File(L"Bramble.started");
    for (int i = 0; i < 100 && GetFileAttributesA(ToAnsi(marker).c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
        Sleep(50);
    }
    EXPECT_NE(GetFileAttributesA(ToAnsi(marker).c_str()), INVALID_FILE_ATTRIBUTES) << "Bramble was not started again";
}

TEST_F(Upgrade, SilentRunWithoutServerPausesAfterEachAttempt) {
    installation.Register();
    SetPackVer("2.1.1");
    const RunResult run = RunPackage(L"silent");
    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM5}));
    EXPECT_EQ(run.sleeps, Concat(SignallingSleeps(), {3000, 1000, 1000, 1000, 2000}));
}

TEST_F(Upgrade, ServerAboveTheWindowIsNotFound) {
    installation.Register();
    SetPackVer("2.1.1");
    FixtureProcess server(L"titled_window.exe", L"Bmsvr");
    const std::vector<HWND> windows = server.WaitForWindows(1);
    ASSERT_EQ(windows.size(), 1u);
    // Raise the server's window above everything while the package's window is shown.
    const RunResult run = RunPackage(L"", [&](FMain&, const std::wstring& text) {
        if (text == kM4.text) {
            EXPECT_TRUE(ArrangeZOrder({windows[0]}));
        }
    });
    EXPECT_EQ(run.sleeps, (std::vector<int32_t>{1000, 1000, 1000, 2000}));
    EXPECT_TRUE(server.IsRunning());
}

TEST_F(Upgrade, ASecondClickDuringARunIsIgnored) {
    installation.Register();
    SetPackVer("2.1.1");
    int clicks = 0;
    const RunResult run = RunPackage(L"", [&](FMain& form, const std::wstring& text) {
        if (text == kM4.text) {
            EXPECT_FALSE(IsWindowEnabled(form.UpdateButton()));
            SendMessageA(form.UpdateButton(), BM_CLICK, 0, 0);
            SendMessageA(form.Hwnd(), WM_COMMAND, MAKEWPARAM(100, BN_CLICKED),
                         reinterpret_cast<LPARAM>(form.UpdateButton()));
            SendMessageA(form.Hwnd(), WM_CLOSE, 0, 0);
            ++clicks;
        }
    });
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM6}));
}

TEST_F(Upgrade, BusyPointerFromTheCloseMessageToTheEnd) {
    installation.Register();
    SetPackVer("2.1.1");
    std::vector<int32_t> pointers;
    RunPackage(L"", [&](FMain& form, const std::wstring&) { pointers.push_back(form.MousePointer()); });
    EXPECT_EQ(pointers, (std::vector<int32_t>{kPointerDefault, kPointerHourglass}));
}

TEST_F(Upgrade, LockedDestinationStopsTheWriteOutThere) {
    installation.Register();
    SetPackVer("2.1.1");
    const std::vector<PayloadEntry> package = CarriedPackage();
    for (const PayloadEntry& entry : package) {
        if (entry.kind == L"app" && entry.name != L"PackVer.dat") {
            WriteFileBytes(installation.Destination(entry), "old " + ToAnsi(entry.name));
        }
    }
    const PayloadEntry& locked = package[108 - 101];
    const std::wstring lockedPath = installation.Destination(locked);
    RunResult run;
    {
        const UniqueFile holder(
            CreateFileA(ToAnsi(lockedPath).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        run = RunPackage(L"silent");
    }
    ASSERT_EQ(run.boxes.size(), 3u);
    EXPECT_EQ(run.boxes[0], kM4);
    EXPECT_NE(run.boxes[1].text.find(lockedPath), std::wstring::npos) << ToAnsi(run.boxes[1].text);
    EXPECT_EQ(run.boxes[1].icon, 0u);
    EXPECT_EQ(run.boxes[2], kM8);
    EXPECT_EQ(run.exitCode, kExitFailed);
    EXPECT_TRUE(run.closed);

    for (const PayloadEntry& entry : package) {
        const std::wstring path = installation.Destination(entry);
        if (entry.number < locked.number) {
            EXPECT_EQ(ReadFileBytes(path), entry.content) << entry.number;
        } else if (entry.kind == L"app") {
            EXPECT_EQ(ReadFileBytes(path), "old " + ToAnsi(entry.name)) << entry.number;
        }
    }
}

}  // namespace
