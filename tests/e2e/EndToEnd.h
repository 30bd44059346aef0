#pragma once
// What the end-to-end tests share: the boxes BrambleUpd shows, the release files of the package,
// a sample installation registered under App Paths, a run of the built package with box_clicker
// acknowledging and recording its boxes, and the checks of what a run wrote.
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "app/Constants.h"
#include "tests/common/ExpectedBoxes.h"
#include "tests/common/ProcessFixture.h"
#include "tests/common/TestSupport.h"

// How long a whole run may take: its own pauses add up to about ten seconds.
constexpr DWORD kRunLimitMs = 60000;

// The lines box_clicker wrote: "title <tab> icon <tab> text".
std::vector<RecordedBox> ReadBoxes(const std::wstring& path);

// --- the package's files -------------------------------------------------------------------------

struct PayloadFile {
    int number;
    std::wstring kind;
    std::wstring name;
    std::string content;  // the release file in the payload folder
};

// The manifest's entries, in number order, with the release files they name.
const std::vector<PayloadFile>& Release();
// The entry that writes `name`; a test failure when there is none.
const PayloadFile& ReleaseFile(const std::wstring& name);
// The content a destination holds before the upgrade.
std::string OldContent(const PayloadFile& file);

// --- a sample installation -----------------------------------------------------------------------

// An installed Bramble of release 2.1.1 in "Program Files (x86)\Bramble Suite\" (blanks in its
// path) under a throwaway folder, or under `root` (a folder with its trailing backslash, such as
// a drive), registered under App Paths, with an old file at every destination of the package but
// PackVer.dat (so the version comes from Bramble.exe, 2.1.0.1). Everything the runs wrote, and the
// processes started from the installation, go with it.
class Installation {
public:
    Installation();
    explicit Installation(const std::wstring& root);
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::wstring& Folder() const { return folder_; }
    std::wstring File(const std::wstring& name) const { return folder_ + name; }
    std::wstring Destination(const PayloadFile& file) const;
    // Points the App Paths registration at `path` instead.
    void RegisterAs(const std::wstring& path) const;

private:
    TempFolder temp_;
    std::wstring root_;
    std::wstring folder_;
};

// The names of the files and folders directly in `folder` (with its trailing backslash).
std::vector<std::wstring> FolderEntries(const std::wstring& folder);

// Bramble's server of the installation, with its window "Bmsvr".
class Server {
public:
    explicit Server(const Installation& installation);
    const FixtureProcess& Process() const { return process_; }

private:
    FixtureProcess process_;
};

// --- running the package -------------------------------------------------------------------------

struct RunOutcome {
    std::vector<RecordedBox> boxes;
    DWORD exitCode = STILL_ACTIVE;
};

// Runs BrambleUpd.exe (or `executable`, given by its full path) with `arguments`, box_clicker
// acknowledging its boxes (and, when asked, clicking the update button first). A run that does
// not end in time is ended by the test.
RunOutcome RunPackage(const std::wstring& arguments, bool clickUpdate, const std::wstring& executable = {});

bool WaitForFile(const std::wstring& path, DWORD milliseconds);

// --- what a run wrote ----------------------------------------------------------------------------

void ExpectNew(const Installation& installation, const PayloadFile& file);
// The old content; for PackVer.dat, which the sample installation lacks: still absent.
void ExpectOld(const Installation& installation, const PayloadFile& file);
// Entries before `number` new, the others old.
void ExpectWrittenBefore(const Installation& installation, int number);
// The mark the sample Bramble leaves in its folder when it is started.
bool BrambleStarted(const Installation& installation, DWORD milliseconds);
