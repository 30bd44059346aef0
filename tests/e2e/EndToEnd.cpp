/*
 * Helpers shared by the end-to-end tests. PackageRun starts the package, then box_clicker aimed at
 * the package's process id and at a box file in the run's own temporary folder. Finish polls the
 * package until it exits, collecting its visible window titles, then waits for box_clicker and
 * parses the tab-separated box file with ReadBoxes. The Expect functions compare every release
 * entry's destination with either the release content or the old content, and look for any staged
 * or set-aside file or journal left behind.
 */
#include "tests/e2e/EndToEnd.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/FileReplacement.h"
#include "app/Payload.h"
#include "support/AnsiText.h"
#include "tests/common/ProcessWindows.h"
#include "support/Handles.h"

namespace {

// Reverses box_clicker's escaping: a backslash followed by r, n or t gives CR, LF or TAB, and any
// other escaped character stands for itself. A lone backslash at the very end is kept as is.
// Example: the field a\tb yields a, TAB, b, and a\\b yields a\b.
std::wstring Unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return FromAnsi(out);
}

}  // namespace

// Splits each line at its first two tabs into title, icon number and text. A line with fewer tabs
// is reported and skipped. A missing file yields no boxes, and a non-numeric icon field throws
// from std::stoul.
std::vector<RecordedBox> ReadBoxes(const std::wstring& path) {
    std::vector<RecordedBox> boxes;
    std::ifstream in(ToAnsi(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find('\t');
        // When no tab was found, first + 1 wraps round to 0 and the search starts over; the npos
        // check below rejects that line anyway.
        const size_t second = line.find('\t', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            ADD_FAILURE() << "box line not understood: " << line;
            continue;
        }
        // Pieces go in RecordedBox's field order: text, title, icon.
        boxes.push_back({Unescaped(line.substr(second + 1)), Unescaped(line.substr(0, first)),
                         static_cast<uint32_t>(std::stoul(line.substr(first + 1, second - first - 1)))});
    }
    return boxes;
}

// --- the sample installation ---------------------------------------------------------------------

Server::Server(const SampleInstallation& installation) : process_(installation.Folder(), L"BmSvr.exe", L"") {
    // Waiting for the server's one window means it is up before any package runs against it.
    EXPECT_EQ(process_.WaitForWindows(1).size(), 1u) << "the sample server shows no window";
}

// --- running the package -------------------------------------------------------------------------

PackageRun::PackageRun(const std::wstring& arguments, bool clickUpdate, const std::wstring& executable)
    : boxFile_(work_.File(L"boxes.txt")),
      package_(L"", executable.empty() ? OnDriveZ(BRAMBLEUPD_EXE_DIR) + L"\\" BRAMBLEUPD_EXE_NAME : executable,
               arguments),
      clicker_(L"box_clicker.exe", std::to_wstring(package_.Id()) + L" \"" + boxFile_ + L"\"" +
                                       (clickUpdate ? L" --click-update" : L"") + L" --limit " +
                                       std::to_wstring(kRunLimitMs)) {}

RunOutcome PackageRun::Finish() {
    RunOutcome outcome;
    // Until it ends, every window it shows is noted: a quiet run must show none.
    const ULONGLONG deadline = GetTickCount64() + kRunLimitMs + 5000;
    // Polls every 20 ms. Titles go into a set, so a window seen on many polls is recorded once.
    while (!package_.WaitForExit(20)) {
        for (const HWND window : VisibleWindowsOf(package_.Id())) {
            char title[256] = {};
            GetWindowTextA(window, title, sizeof title);
            outcome.windows.insert(FromAnsi(title));
        }
        if (GetTickCount64() >= deadline) {
            ADD_FAILURE() << "BrambleUpd did not end in time; ended by the test";
            // On timeout the outcome keeps exitCode at STILL_ACTIVE and has no boxes.
            return outcome;
        }
    }
    // The box file is read only after box_clicker has exited, so it is complete.
    EXPECT_TRUE(clicker_.WaitForExit(60000));
    EXPECT_EQ(clicker_.ExitCode(), 0u) << "box_clicker did not see the run through";
    outcome.exitCode = package_.ExitCode();
    outcome.boxes = ReadBoxes(boxFile_);
    return outcome;
}

RunOutcome RunPackage(const std::wstring& arguments, bool clickUpdate, const std::wstring& executable) {
    // The temporary PackageRun is destroyed when Finish returns, so runs made this way never
    // overlap.
    return PackageRun(arguments, clickUpdate, executable).Finish();
}

bool WaitForFile(const std::wstring& path, DWORD milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        // Opens with read and write sharing, so it fails only while the file is missing or held
        // without sharing. There is always at least one attempt, even with zero milliseconds, then
        // a retry every 50 ms.
        const UniqueFile file(CreateFileA(ToAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
        if (file) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(50);
    }
}

// --- what a run wrote ----------------------------------------------------------------------------

void ExpectNew(const SampleInstallation& installation, const PayloadEntry& entry) {
    // Compares the whole file, byte for byte.
    EXPECT_TRUE(ReadFileBytes(installation.Destination(entry)) == entry.content)
        << entry.number << " " << ToAnsi(entry.name) << " is not the release's file";
}

void ExpectOld(const SampleInstallation& installation, const PayloadEntry& entry) {
    // The sample installation has no PackVer.dat, so old means still absent.
    if (entry.name == L"PackVer.dat") {
        EXPECT_EQ(GetFileAttributesA(ToAnsi(installation.Destination(entry)).c_str()), INVALID_FILE_ATTRIBUTES);
        return;
    }
    EXPECT_TRUE(ReadFileBytes(installation.Destination(entry)) == OldContent(entry))
        << entry.number << " " << ToAnsi(entry.name) << " was changed";
}

void ExpectWrittenBefore(const SampleInstallation& installation, int number) {
    // A manifest of another size stops the check here.
    ASSERT_EQ(Release().size(), 15u);
    for (const PayloadEntry& entry : Release()) {
        // With bound 108, for example, entry 107 must be new and 108 must be old.
        if (entry.number < number) {
            ExpectNew(installation, entry);
        } else {
            ExpectOld(installation, entry);
        }
    }
}

void ExpectNoFileOfThePackageLeft(const SampleInstallation& installation) {
    for (const PayloadEntry& entry : Release()) {
        for (const std::wstring& path :
             {StagedFileName(installation.Destination(entry)), SetAsideFileName(installation.Destination(entry))}) {
            EXPECT_EQ(GetFileAttributesA(ToAnsi(path).c_str()), INVALID_FILE_ATTRIBUTES) << ToAnsi(path) << " is left";
        }
    }
    const std::wstring journal = WriteOutJournal(installation.Folder());
    EXPECT_EQ(GetFileAttributesA(ToAnsi(journal).c_str()), INVALID_FILE_ATTRIBUTES) << ToAnsi(journal) << " is left";
}

bool BrambleStarted(const SampleInstallation& installation, DWORD milliseconds) {
    // The started sample Bramble writes this mark; see WaitForFile for why an open mark counts as
    // not yet there.
    return WaitForFile(installation.File(L"Bramble.started"), milliseconds);
}
