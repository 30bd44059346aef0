#pragma once
// The upgrade procedure: finds the installed Bramble, checks its version against the package's
// range, gets Bramble's server out of the way, writes the payload, reports the outcome and, in
// silent mode, starts Bramble again. It touches no window itself: it reports through an
// UpgradeHost, which the main window implements (and the tests do, to watch a run).
#include <cstdint>
#include <string>

#include <windows.h>

// What a run needs from whoever starts it.
class UpgradeHost {
public:
    // A modal message with the single button OK under the application's title; returns once it
    // has been acknowledged. `icon` is one of the kIcon* values.
    virtual void ShowMessage(const std::wstring& text, uint32_t icon) = 0;
    // The hourglass while the run is busy, the default pointer afterwards.
    virtual void SetBusy(bool busy) = 0;
    // The window at which the search for Bramble's server starts: windows above it in the
    // Z-order are not visited.
    virtual HWND ScanStartWindow() const = 0;

protected:
    ~UpgradeHost() = default;
};

struct UpgradeOptions {
    bool silent = false;  // the companion is signalled, and Bramble started again at the end...
    bool restart = true;  // ...unless this is false (/norestart)
};

// Runs the whole procedure once and returns its exit code (ExitCode, app/Constants.h). Every
// failure inside it is reported through `host` and ends in the exit step; nothing is thrown.
// Every step is written to the run's log, if there is one (support/RunLog.h).
int RunUpgradeProcedure(UpgradeHost& host, const UpgradeOptions& options);

// The folder of `sExeName`'s App Paths registration, with its trailing backslash; "" when there is
// none or any step fails.
std::wstring GetAppFolder(const std::wstring& sExeName);

// The version text as a message shows it: without zero characters, which would cut the box's
// text short.
std::wstring VersionForDisplay(const std::wstring& version);
// The first line of a text file: up to its first carriage return or its end, zero characters
// included. An empty file raises the read-past-end failure.
std::wstring ReadFirstLine(const std::wstring& path);
