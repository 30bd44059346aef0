#pragma once
// What the end-to-end tests share: the boxes BrambleUpd shows, the server of a sample installation,
// a run of the built package with box_clicker acknowledging and recording its boxes, and the checks
// of what a run wrote.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include "app/Constants.h"
#include "tests/common/ExpectedBoxes.h"
#include "tests/common/PackageManifest.h"
#include "tests/common/ProcessFixture.h"
#include "tests/common/SampleInstallation.h"
#include "tests/common/TestSupport.h"

// How long a whole run may take: its own pauses add up to about ten seconds.
constexpr DWORD kRunLimitMs = 60000;

// The lines box_clicker wrote: "title <tab> icon <tab> text".
std::vector<RecordedBox> ReadBoxes(const std::wstring& path);

// --- the sample installation ---------------------------------------------------------------------

// An installed Bramble of release 2.1.1, with an old file at each destination of the package, under
// a throwaway folder or under `root` (with its trailing backslash, such as a drive's root).
inline SampleInstallationOptions InstalledRelease(const std::wstring& root = L"") { return {root, true}; }

// Bramble's server of the installation, with its window "Bmsvr".
class Server {
public:
    explicit Server(const SampleInstallation& installation);
    const FixtureProcess& Process() const { return process_; }

private:
    FixtureProcess process_;
};

// --- running the package -------------------------------------------------------------------------

struct RunOutcome {
    std::vector<RecordedBox> boxes;
    DWORD exitCode = STILL_ACTIVE;
    std::set<std::wstring> windows;  // the titles of the visible windows it showed, boxes included
};

// BrambleUpd.exe (or `executable`, given by its full path) started with `arguments`, box_clicker
// acknowledging its boxes (and, when asked, clicking the update button first). Several can run at
// once.
class PackageRun {
public:
    PackageRun(const std::wstring& arguments, bool clickUpdate, const std::wstring& executable = {});
    // Waits for the end of the run; one that does not end in time is ended by the test.
    RunOutcome Finish();

private:
    TempFolder work_;
    std::wstring boxFile_;
    FixtureProcess package_;
    FixtureProcess clicker_;
};

RunOutcome RunPackage(const std::wstring& arguments, bool clickUpdate, const std::wstring& executable = {});

// True when `path` can be read within `milliseconds`: it is there, and no program holds it open
// without sharing it (as the sample Bramble does while it writes its mark).
bool WaitForFile(const std::wstring& path, DWORD milliseconds);

// --- what a run wrote ----------------------------------------------------------------------------

void ExpectNew(const SampleInstallation& installation, const PayloadEntry& entry);
// The old content; for PackVer.dat, which the sample installation lacks: still absent.
void ExpectOld(const SampleInstallation& installation, const PayloadEntry& entry);
// Entries before `number` new, the others old.
void ExpectWrittenBefore(const SampleInstallation& installation, int number);
// No staged or set-aside file of a write-out beside any destination, and no journal.
void ExpectNoFileOfThePackageLeft(const SampleInstallation& installation);
// The mark the sample Bramble leaves in its folder when it is started.
bool BrambleStarted(const SampleInstallation& installation, DWORD milliseconds);
