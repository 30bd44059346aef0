#pragma once
// What this package is fixed to when it is built.
#include <string_view>

// The versions the build is configured for (BRAMBLEUPD_MIN_VERSION and BRAMBLEUPD_TARGET_VERSION,
// README), in a header the configure step generates.
#include "app/PackageVersions.h"

// The installed versions the package accepts, and the one it upgrades to.
inline constexpr std::wstring_view kMinVersion = BRAMBLEUPD_MIN_VERSION;
inline constexpr std::wstring_view kTargetVersion = BRAMBLEUPD_TARGET_VERSION;

// Title bar of the message boxes.
inline constexpr std::wstring_view kAppTitle = L"BrambleUpd";

// Process exit codes, for deployment scripts.
enum ExitCode : int {
    kExitUpgraded = 0,
    kExitFailed = 1,              // the upgrade failed and nothing was changed ("Aggiornamento non effettuato.")
    kExitNoInstallation = 2,      // no installed Bramble found
    kExitVersionTooLow = 3,       // installed version below kMinVersion
    kExitVersionTooHigh = 4,      // installed version above kTargetVersion
    kExitNotRun = 5,              // the window was closed without starting the upgrade
    kExitUpgradedNotStarted = 6,  // upgraded, but Bramble could not be started again
    kExitAlreadyRunning = 7,      // another upgrade was under way on this PC: nothing done
    kExitBadCommandLine = 87,     // an unknown switch, or /log without a file: nothing done (ERROR_INVALID_PARAMETER)
};
