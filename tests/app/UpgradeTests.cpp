#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "app/FMain.h"
#include "app/FileReplacement.h"
#include "app/Payload.h"
#include "app/Upgrade.h"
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

// Runs the window's load event with `commandLine`; in interactive mode, clicks the update button.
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

// Stands in for the window: records each message (under the title the window gives them) and the
// busy pointer, and offers a top-level window of the test's own as the start of the server search.
class RecordingHost : public UpgradeHost {
public:
    std::function<void(const std::wstring&)> onMessage;
    std::vector<RecordedBox> boxes;
    std::vector<bool> busy;
    TestWindow window{UniqueName(L"BrambleUpd host")};

    void ShowMessage(const std::wstring& text, uint32_t icon) override {
        boxes.push_back({text, kTitle, icon});
        if (onMessage) {
            onMessage(text);
        }
    }
    void SetBusy(bool value) override { busy.push_back(value); }
    HWND ScanStartWindow() const override { return window.Handle(); }
};

// Runs the upgrade procedure itself, in silent or interactive mode.
RunResult RunProcedure(bool silent, const std::function<void(const std::wstring&)>& onMessage = {}) {
    RecordingHost host;
    host.onMessage = onMessage;
    SleepRecorder sleeps;
    const int exitCode = RunUpgradeProcedure(host, UpgradeOptions{silent, true});
    return {host.boxes, sleeps.sleeps, exitCode, false};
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
            EXPECT_TRUE(ReadFileBytes(installation.Destination(entry)) == entry.content)
                << entry.number << " " << ToAnsi(entry.name) << " is not the package's file";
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

// --- the window around the run -----------------------------------------------------------------

// Whatever the outcome, in either mode, the window closes at the end of the run and keeps the
// run's exit code, and every box carries the application's title.
TEST_F(Upgrade, EveryOutcomeClosesTheWindowWithTheRunsExitCode) {
    struct Case {
        const char* label;
        bool registered;
        std::string packVer;
        int exitCode;
    };
    const Case cases[] = {{"no installation", false, "2.1.1", kExitNoInstallation},
                          {"refused", true, "2.1.2", kExitVersionTooHigh},
                          {"failed (empty PackVer.dat)", true, "", kExitFailed},
                          {"upgraded", true, "2.1.1", kExitUpgraded}};
    for (const Case& c : cases) {
        for (const wchar_t* mode : {L"", L"silent"}) {
            if (c.registered) {
                installation.Register();
            } else {
                installation.Unregister();
            }
            SetPackVer(c.packVer);
            const RunResult run = RunPackage(mode);
            EXPECT_TRUE(run.closed) << c.label << " " << ToAnsi(mode);
            EXPECT_EQ(run.exitCode, c.exitCode) << c.label << " " << ToAnsi(mode);
            ASSERT_FALSE(run.boxes.empty()) << c.label;
            for (const RecordedBox& box : run.boxes) {
                EXPECT_EQ(box.title, kTitle) << c.label;
            }
        }
    }
}

// What a message handler throws never unwinds through Windows' own code: the window procedure
// keeps it, and the message loop raises it once the dispatch has returned, with the window closed.
TEST(MessageBarrier, WhatAHandlerThrowsIsRaisedAfterTheMessageLoop) {
    FMain form;
    form.Load(L"");
    ASSERT_TRUE(form.IsOpen());
    const ScopedMessageBoxSeam boxes(
        [](HWND, const std::wstring&, const std::wstring&, uint32_t) { throw std::logic_error("thrown in a click"); });
    const SleepRecorder sleeps;
    SendMessageA(form.UpdateButton(), BM_CLICK, 0, 0);  // returns: the click's handler threw
    EXPECT_THROW(form.ShowAndWait(), std::logic_error);
    EXPECT_FALSE(form.IsOpen());
}

// Anything but the upgrade's own failures ends the program with a box and the failure exit code.
TEST(MessageBarrier, AnUnexpectedFailureEndsTheProgramWithABox) {
    std::vector<RecordedBox> shown;
    const ScopedMessageBoxSeam boxes([&](HWND, const std::wstring& text, const std::wstring& title, uint32_t icon) {
        if (shown.empty() && text != L"thrown in a run") {
            shown.push_back({text, title, icon});
            throw std::logic_error("thrown in a run");
        }
        shown.push_back({text, title, icon});
    });
    const SleepRecorder sleeps;
    EXPECT_EQ(RunProgram(L"silent"), kExitFailed);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], (RecordedBox{L"thrown in a run", kTitle, kIconCritical}));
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
    const RunResult run = RunProcedure(true);
    SetCurrentDirectoryA(current);

    ASSERT_EQ(run.boxes.size(), 3u);
    EXPECT_EQ(run.boxes[0], kM1);
    EXPECT_NE(run.boxes[1].text.find(L"Bramble.exe"), std::wstring::npos) << ToAnsi(run.boxes[1].text);
    EXPECT_EQ(run.boxes[1].icon, 0u);
    EXPECT_EQ(run.boxes[2], kM8);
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
    WriteFileBytes(folder199 + L"Bramble.exe", "old Bramble.exe");

    const Case cases[] = {{exactFolder, true}, {exactFolder + L"x", false}, {L"Bramble.exe", false}, {L"", false}};
    for (const Case& c : cases) {
        installation.Register(c.value);
        const RunResult run = RunProcedure(false);
        EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{c.found ? M3(L"2.1.2") : kM1})) << c.value.size();
    }
    RemoveTree(folder199.substr(0, folder199.size() - 1));
}

// Writes the App Paths value of Bramble.exe as the registry stores it: wide text of `type`.
void RegisterStored(DWORD type, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Bramble.exe", 0,
                        nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const UniqueRegKey owned(key);
    ASSERT_EQ(RegSetValueExW(key, L"", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Only an existing Bramble.exe, named by a full path that reads the same in the ANSI code page, is
// an installation. Anything else is "no installation" before anything changes: Bramble's server
// keeps running.
TEST_F(Upgrade, OnlyAnExistingBrambleByAFullPathIsAnInstallation) {
    SetPackVer("2.1.2");  // M3 when the installation is found
    FixtureProcess server(L"titled_window.exe", L"Bmsvr");
    ASSERT_EQ(server.WaitForWindows(1, 60000).size(), 1u);
    const std::wstring folder = installation.Folder();  // "...\Program Files\Bramble Suite\"
    WriteFileBytes(installation.File(L"Hushgate.exe"), "another program");
    TempFolder elsewhere;  // a folder with a version file but no Bramble.exe
    WriteFileBytes(elsewhere.File(L"PackVer.dat"), "2.1.2");
    // A value the code page cannot hold: the full-width B reads as a plain B through the ANSI calls,
    // naming the installation's folder although the value names another one.
    std::wstring fullWidth = folder;
    fullWidth.replace(fullWidth.rfind(L"Bramble Suite"), 1, L"\xFF22");
    ASSERT_TRUE(SetEnvironmentVariableA("BRAMBLEUPD_TEST_FOLDER", ToAnsi(folder).c_str()));
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    ASSERT_TRUE(SetCurrentDirectoryA(ToAnsi(folder + L"..").c_str()));

    struct Case {
        const char* label;
        DWORD type;
        std::wstring value;
        bool found;
    };
    const Case cases[] = {
        {"plain full path", REG_SZ, folder + L"Bramble.exe", true},
        {"in quotation marks", REG_SZ, L"\"" + folder + L"Bramble.exe\"", true},
        {"expandable, expanded", REG_EXPAND_SZ, L"%BRAMBLEUPD_TEST_FOLDER%Bramble.exe", true},
        {"variable in a plain value, taken literally", REG_SZ, L"%BRAMBLEUPD_TEST_FOLDER%Bramble.exe", false},
        {"expandable with an unknown variable", REG_EXPAND_SZ, L"%BRAMBLEUPD_NO_SUCH%\\Bramble.exe", false},
        {"relative to the current folder", REG_SZ, L"Bramble Suite\\Bramble.exe", false},
        {"character outside the code page", REG_SZ, fullWidth + L"Bramble.exe", false},
        {"folder that does not exist", REG_SZ, folder + L"Gone\\Bramble.exe", false},
        {"folder without Bramble.exe", REG_SZ, elsewhere.File(L"Bramble.exe"), false},
        {"another program of the installation", REG_SZ, folder + L"Hushgate.exe", false},
        {"one quotation mark only", REG_SZ, L"\"" + folder + L"Bramble.exe", false},
    };
    for (const Case& c : cases) {
        RegisterStored(c.type, c.value);
        const RunResult run = RunProcedure(false);
        EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{c.found ? M3(L"2.1.2") : kM1})) << c.label;
        EXPECT_EQ(run.exitCode, c.found ? kExitVersionTooHigh : kExitNoInstallation) << c.label;
        EXPECT_TRUE(server.IsRunning()) << c.label;
    }
    SetCurrentDirectoryA(current);
    SetEnvironmentVariableA("BRAMBLEUPD_TEST_FOLDER", nullptr);
    EXPECT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")), "2.1.2");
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
    const RunResult run = RunProcedure(false);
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
    EXPECT_EQ(RunProcedure(false).boxes, (std::vector<RecordedBox>{kM4, kM6}));
}

TEST_F(Upgrade, WithoutPackVerTheProgramsFirstSecondAndFourthNumbersCount) {
    installation.Register();
    PutInstalledBramble(L"ver_2_1_0_106.exe");
    EXPECT_EQ(RunProcedure(false).boxes, (std::vector<RecordedBox>{M3(L"2.1.106")}));
}

TEST_F(Upgrade, AnInstallationWithoutAnyVersionIsUpgraded) {
    installation.Register();
    PutInstalledBramble(L"ver_none.exe");
    EXPECT_EQ(RunProcedure(false).boxes, (std::vector<RecordedBox>{kM4, kM6}));
    ExpectPackageWritten();
}

TEST_F(Upgrade, EmptyPackVerTakesTheFailurePath) {
    installation.Register();
    SetPackVer("");
    const RunResult run = RunProcedure(false);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].icon, 0u);
    EXPECT_EQ(run.boxes[0].title, kTitle);
    EXPECT_NE(run.boxes[0].text.find(L"past end of file"), std::wstring::npos) << ToAnsi(run.boxes[0].text);
    EXPECT_NE(run.boxes[0].text.find(L"PackVer.dat"), std::wstring::npos);
    EXPECT_EQ(run.boxes[1], kM8);
    EXPECT_EQ(run.exitCode, kExitFailed);
}

// --- the run ----------------------------------------------------------------------------------

TEST_F(Upgrade, InteractiveRunWithoutServerTriesThreeTimes) {
    installation.Register();
    SetPackVer("2.0.106");
    const RunResult run = RunProcedure(false);
    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM6}));
    EXPECT_EQ(run.sleeps, (std::vector<int32_t>{1000, 1000, 1000, 2000}));
    EXPECT_EQ(run.exitCode, kExitUpgraded);
}

TEST_F(Upgrade, SilentRunSignalsTerminatesWritesAndStartsBrambleAgain) {
    installation.Register();
    SetPackVer("2.1.1");
    // Bramble's server, started before the package's window: below it in the Z-order.
    FixtureProcess server(L"titled_window.exe", L"Bmsvr");
    ASSERT_EQ(server.WaitForWindows(1).size(), 1u);
    // The companion, waiting for its event.
    FixtureProcess companion(L"event_waiter.exe", L"TsFetchEnd istrigged 120000");
    const UniqueKernelHandle ready(CreateEventA(nullptr, TRUE, FALSE, "TsFetchEnd.ready"));
    ASSERT_EQ(WaitForSingleObject(ready.Get(), kPatienceMs), WAIT_OBJECT_0);

    const RunResult run = RunProcedure(true);
    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM5}));
    EXPECT_EQ(run.sleeps, Concat(SignallingSleeps(), {3000, 2000})) << "the first termination attempt succeeds";
    EXPECT_EQ(run.exitCode, kExitUpgraded);
    EXPECT_TRUE(server.WaitForExit(kPatienceMs)) << "the server was not terminated";
    ASSERT_TRUE(companion.WaitForExit(kPatienceMs));
    EXPECT_EQ(companion.ExitCode(), 1u) << "the companion did not see its event";
    ExpectPackageWritten();
    EXPECT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")), std::string("2.1.2\0\0\0", 8));

    // Bramble, started again from its folder, leaves its mark.
    const std::wstring marker = installation.File(L"Bramble.started");
    EXPECT_TRUE(WaitUntil([&] { return GetFileAttributesA(ToAnsi(marker).c_str()) != INVALID_FILE_ATTRIBUTES; }))
        << "Bramble was not started again";
}

TEST_F(Upgrade, SilentRunWithoutServerPausesAfterEachAttempt) {
    installation.Register();
    SetPackVer("2.1.1");
    const RunResult run = RunProcedure(true);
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
    const RunResult run = RunProcedure(false, [&](const std::wstring& text) {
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
        run = RunProcedure(true);
    }
    ASSERT_EQ(run.boxes.size(), 3u);
    EXPECT_EQ(run.boxes[0], kM4);
    EXPECT_NE(run.boxes[1].text.find(lockedPath), std::wstring::npos) << ToAnsi(run.boxes[1].text);
    EXPECT_EQ(run.boxes[1].icon, 0u);
    EXPECT_EQ(run.boxes[2], kM8);
    EXPECT_EQ(run.exitCode, kExitFailed);

    // Nothing was changed: "Aggiornamento non effettuato." is true.
    for (const PayloadEntry& entry : package) {
        if (entry.kind == L"app" && entry.name != L"PackVer.dat") {
            EXPECT_EQ(ReadFileBytes(installation.Destination(entry)), "old " + ToAnsi(entry.name)) << entry.number;
        }
    }
    EXPECT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")), "2.1.1");
}

// A failure at any entry of the write-out changes nothing: every destination of the installation is
// byte for byte and attribute for attribute as before, "Aggiornamento non effettuato." is true,
// and a second run succeeds once the cause is gone.
TEST_F(Upgrade, AFailureAtAnyEntryChangesNothingAndTheNextRunSucceeds) {
    struct Case {
        const char* label;
        const wchar_t* held;  // held open by another program, which lets others read it only
    };
    for (const Case& c : {Case{"first entry", L"Bramble.exe"}, Case{"the version file, entry 105", L"PackVer.dat"},
                          Case{"entry 108", L"Pellory.exe"}, Case{"last entry", L"Bramble.hlp"}}) {
        SetPackVer("2.1.1");
        for (const PayloadEntry& entry : CarriedPackage()) {
            if (entry.kind == L"app" && entry.name != L"PackVer.dat") {
                WriteFileBytes(installation.Destination(entry), "old " + ToAnsi(entry.name));
            }
        }
        SetFileAttributesA(ToAnsi(installation.File(L"Bramble.hlp")).c_str(), FILE_ATTRIBUTE_READONLY);
        const std::vector<std::string> before = FolderSnapshot(installation.Folder());
        const std::wstring held = installation.File(c.held);
        RunResult run;
        {
            const UniqueFile holder(
                CreateFileA(ToAnsi(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(holder) << c.label;
            run = RunProcedure(false);
        }
        ASSERT_EQ(run.boxes.size(), 3u) << c.label;
        EXPECT_EQ(run.boxes[0], kM4);
        EXPECT_NE(run.boxes[1].text.find(held), std::wstring::npos) << c.label << ": " << ToAnsi(run.boxes[1].text);
        EXPECT_EQ(run.boxes[2], kM8);
        EXPECT_EQ(run.exitCode, kExitFailed) << c.label;
        EXPECT_EQ(FolderSnapshot(installation.Folder()), before) << c.label;

        const RunResult second = RunProcedure(false);
        EXPECT_EQ(second.boxes, (std::vector<RecordedBox>{kM4, kM6})) << c.label;
        ExpectPackageWritten();
    }
}

// Bramble's server, started just after the attempts to end it, holds its program when the new
// files are written: the run fails and changes nothing.
TEST(UpgradeOfAnInstalledRelease, AServerStartedAfterTheTerminationAttemptsChangesNothing) {
    const SampleInstallation installation({L"", true});
    const std::vector<std::string> before = FolderSnapshot(installation.Folder());
    std::optional<FixtureProcess> server;
    const ScopedSleepSeam pauses([&](int32_t milliseconds) {
        if (milliseconds == 2000 && !server) {  // the pause after the attempts, before the write-out
            server.emplace(installation.Folder(), L"BmSvr.exe", L"");
            EXPECT_EQ(server->WaitForWindows(1, 60000).size(), 1u) << "the sample server shows no window";
        }
    });
    RecordingHost host;
    const int exitCode = RunUpgradeProcedure(host, UpgradeOptions{false, true});

    ASSERT_EQ(host.boxes.size(), 3u);
    EXPECT_EQ(host.boxes[0], kM4);
    EXPECT_NE(host.boxes[1].text.find(installation.File(L"BmSvr.exe")), std::wstring::npos)
        << ToAnsi(host.boxes[1].text);
    EXPECT_EQ(host.boxes[2], kM8);
    EXPECT_EQ(exitCode, kExitFailed);
    EXPECT_EQ(FolderSnapshot(installation.Folder()), before);
}

// A run cut off between two replacements (power loss, the process killed) is put right by the
// next run before anything else: that run then upgrades the whole installation, and nothing of the
// cut-off run is left.
TEST_F(Upgrade, ARunCutOffBetweenTwoReplacementsIsPutRightByTheNextRun) {
    installation.Register();
    const std::vector<PayloadEntry> package = CarriedPackage();
    for (const size_t cutAfter : {size_t{1}, size_t{7}, size_t{14}, size_t{15}}) {
        SetPackVer("2.1.1");
        for (const PayloadEntry& entry : package) {
            if (entry.kind == L"app" && entry.name != L"PackVer.dat") {
                WriteFileBytes(installation.Destination(entry), "old " + ToAnsi(entry.name));
            }
        }
        WritePayload(GetModuleHandleA(nullptr), installation.Folder(),
                     PayloadFolders{GetSystemFolder(), GetWindowsFolder()},
                     [&](size_t replaced) { return replaced < cutAfter; });
        ASSERT_TRUE(FileExists(WriteOutJournal(installation.Folder()))) << cutAfter;
        EXPECT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")),
                  cutAfter == 15 ? std::string("2.1.2\0\0\0", 8) : "2.1.1")
            << "the version file goes last";

        const RunResult run = RunProcedure(false);
        EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM6})) << cutAfter;
        ExpectPackageWritten();
        std::vector<std::wstring> leftovers;
        for (const PayloadEntry& entry : package) {
            for (const std::wstring& path :
                 {StagedFileName(installation.Destination(entry)), SetAsideFileName(installation.Destination(entry))}) {
                if (GetFileAttributesA(ToAnsi(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
                    leftovers.push_back(path);
                }
            }
        }
        EXPECT_TRUE(leftovers.empty()) << cutAfter << ": " << ToAnsi(leftovers.front());
        EXPECT_FALSE(FileExists(WriteOutJournal(installation.Folder()))) << cutAfter;
    }
}

// When everything was written and only the relaunch fails, the run stays a success: the user
// sees the success and then why Bramble did not start, but not "Aggiornamento non effettuato.".
TEST_F(Upgrade, ARelaunchThatFailsAfterACompleteWriteOutKeepsTheSuccess) {
    installation.Register();
    SetPackVer("2.1.1");
    const RunResult run = RunProcedure(true, [&](const std::wstring& text) {
        if (text == kM5.text) {
            // Bramble's program is no program any more once the success is reported.
            WriteFileBytes(installation.File(L"Bramble.exe"), "not a program");
        }
    });
    ASSERT_EQ(run.boxes.size(), 3u);
    EXPECT_EQ(run.boxes[0], kM4);
    EXPECT_EQ(run.boxes[1], kM5);
    EXPECT_NE(run.boxes[2].text.find(installation.File(L"Bramble.exe")), std::wstring::npos)
        << ToAnsi(run.boxes[2].text);
    EXPECT_EQ(run.boxes[2].icon, kIconNone);
    EXPECT_EQ(run.exitCode, kExitUpgradedNotStarted);
    EXPECT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")), std::string("2.1.2\0\0\0", 8));
}

// One run at a time on the whole PC: while another holds the lock, a run changes nothing, says so,
// and does not start Bramble.
TEST_F(Upgrade, ARunWhileAnotherIsUnderWayChangesNothing) {
    installation.Register();
    SetPackVer("2.1.1");
    const UniqueKernelHandle other(CreateMutexA(nullptr, FALSE, "Global\\BrambleUpd.Run"));
    ASSERT_TRUE(other);
    const RunResult run = RunProcedure(true);
    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kAlreadyRunning}));
    EXPECT_EQ(run.exitCode, kExitAlreadyRunning);
    EXPECT_TRUE(run.sleeps.empty());
    ExpectNothingWritten();
    EXPECT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")), "2.1.1");
    EXPECT_FALSE(FileExists(installation.File(L"Bramble.started"))) << "Bramble was started";
}

}  // namespace
