#include "app/Upgrade.h"

#include <memory>
#include <new>
#include <optional>

#include "app/Constants.h"
#include "app/Payload.h"
#include "process/CProc.h"
#include "process/CProcEvent.h"
#include "support/AnsiText.h"
#include "support/CFileVer.h"
#include "support/CRegistry.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "support/RunLog.h"
#include "support/Seams.h"
#include "support/TessCommon.h"
#include "support/UserStart.h"

namespace {

const std::wstring kCrLf = L"\r\n";
const std::wstring kNotPerformed = L"Aggiornamento non effettuato.";
const std::wstring kAppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// One run at a time on the whole machine, whoever started it: the name lives in the global
// namespace of every session.
constexpr char kRunLockName[] = "Global\\BrambleUpd.Run";

// Held for the length of a run. A second run cannot create the lock's object (it exists), or is
// not even allowed to open another user's: either way a run is under way.
class RunLock {
public:
    RunLock()
        : lock_(CreateMutexA(nullptr, FALSE, kRunLockName)), held_(lock_ && GetLastError() != ERROR_ALREADY_EXISTS) {}
    bool Held() const { return held_; }

private:
    UniqueKernelHandle lock_;
    bool held_;
};

// One run: the objects it keeps until it ends and the steps of the procedure.
class UpgradeRun {
public:
    UpgradeRun(UpgradeHost& host, const UpgradeOptions& options)
        : host_(host), silent_(options.silent), restart_(options.restart) {}

    int Run();

private:
    int Steps();
    void ExitStep(bool afterFailure);
    void Message(const std::wstring& text, uint32_t icon);
    std::wstring InstalledVersion(const std::wstring& folder);
    CFileVer& FileVer();

    UpgradeHost& host_;
    const bool silent_;
    const bool restart_;
    int exitCode_ = kExitNotRun;
    std::wstring folder_;  // the installation folder once found; the relaunch uses it too
    std::unique_ptr<CFileVer> fileVer_;
    std::optional<CProcEvent> companion_;  // the companion's event lives until the run ends
};

// Starts Bramble from `folder` (its installation folder), not waited for, with the user's rights.
void StartBramble(const std::wstring& folder) {
    // Without an installation there is no known Bramble to start; a bare name would be looked up
    // in the current folder, where anyone could have put a program of that name.
    if (folder.empty()) {
        throw Failure::FromWin32(ERROR_FILE_NOT_FOUND, L"Bramble.exe");
    }
    StartProgramWithUserRights(folder + L"Bramble.exe", folder);
    LogLine(L"Bramble started again");
}

// `value` with its environment variables expanded; "" when that fails or gives text the ANSI code
// page cannot hold.
std::wstring Expanded(const std::wstring& value) {
    const DWORD needed = ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
    if (needed == 0) {
        return {};
    }
    std::wstring expanded(needed, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(value.c_str(), expanded.data(), needed);
    if (written == 0 || written > needed) {
        return {};
    }
    expanded.resize(written - 1);
    return IsExactInAnsi(expanded) ? expanded : std::wstring();
}

// A full path: a drive letter and a backslash, or \\server\share\ (not a device path).
bool IsAbsolutePath(const std::wstring& path) {
    const auto isLetter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == L':' && path[2] == L'\\') {
        return true;
    }
    if (!path.starts_with(L"\\\\")) {
        return false;
    }
    const size_t shareStart = path.find(L'\\', 2);
    if (shareStart == std::wstring::npos || shareStart == 2) {
        return false;
    }
    const std::wstring server = path.substr(2, shareStart - 2);
    const size_t shareEnd = path.find(L'\\', shareStart + 1);
    return server != L"?" && server != L"." && shareEnd != std::wstring::npos && shareEnd > shareStart + 1;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesA(ToAnsi(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int UpgradeRun::Run() {
    const RunLock lock;
    if (!lock.Held()) {
        LogLine(L"Another upgrade holds the lock " + FromAnsi(kRunLockName));
        Message(L"Un altro aggiornamento è già in corso su questo computer." + kCrLf + kNotPerformed, kIconInformation);
        host_.SetBusy(false);
        return kExitAlreadyRunning;
    }
    try {
        try {
            exitCode_ = Steps();
            ExitStep(false);
        } catch (const std::bad_alloc&) {
            throw Failure::OutOfMemory();
        }
    } catch (const Failure& failure) {
        LogLine(L"Failure " + DecimalText(failure.Number()) + L": " + failure.Description());
        // A refusal changed nothing and keeps its code; any other outcome ends as a failure.
        if (exitCode_ == kExitNotRun || exitCode_ == kExitUpgraded) {
            exitCode_ = kExitFailed;
        }
        try {
            Message(failure.Description(), kIconNone);
            Message(kNotPerformed, kIconInformation);
        } catch (...) {
            // Nothing more can be reported; the exit still runs.
        }
        ExitStep(true);
    }
    return exitCode_;
}

void UpgradeRun::Message(const std::wstring& text, uint32_t icon) {
    LogMessage(text, icon);
    host_.ShowMessage(text, icon);
}

CFileVer& UpgradeRun::FileVer() {
    if (!fileVer_) {
        fileVer_ = std::make_unique<CFileVer>();
    }
    return *fileVer_;
}

std::wstring UpgradeRun::InstalledVersion(const std::wstring& folder) {
    if (FileExists(folder + L"PackVer.dat")) {
        const std::wstring version = ReadFirstLine(folder + L"PackVer.dat");
        LogLine(L"Installed version \"" + VersionForDisplay(version) + L"\", from " + folder + L"PackVer.dat");
        return version;
    }
    const std::wstring version = FileVer().GetVersion(folder + L"Bramble.exe", kTrue, kTrue, kFalse, kTrue);
    LogLine(L"Installed version \"" + version + L"\", from the version information of " + folder + L"Bramble.exe");
    return version;
}

int UpgradeRun::Steps() {
    folder_ = GetAppFolder(L"Bramble.exe");
    const std::wstring& folder = folder_;
    if (folder.empty()) {
        Message(L"Non è stata trovata nessuna installazione da aggiornare." + kCrLf + kNotPerformed, kIconInformation);
        return kExitNoInstallation;
    }
    // A write-out that an earlier run could not finish (power loss, the process killed) is put
    // right before anything else is looked at.
    RecoverWriteOut(folder);

    const std::wstring installed = InstalledVersion(folder);
    const std::wstring range = std::wstring(kMinVersion) + L" to " + std::wstring(kTargetVersion);
    if (FileVer().VersCompare(std::wstring(kMinVersion), installed, kVersOlder) != kFalse) {
        LogLine(L"Version gate: below " + range + L", refused");
        Message(L"La versione installata su questo computer (" + VersionForDisplay(installed) + L") è troppo bassa" +
                    L" per essere aggiornata con questo upgrade." + kCrLf +
                    L"Prelevare l'aggiornamento appropriato alla versione installata.",
                kIconExclamation);
        return kExitVersionTooLow;
    }
    if (FileVer().VersCompare(installed, std::wstring(kTargetVersion), kVersOlder) != kFalse) {
        LogLine(L"Version gate: above " + range + L", refused");
        Message(L"Questo aggiornamento è meno recente della versione installata (" + VersionForDisplay(installed) +
                    L")" + kCrLf + L"e non può quindi essere utilizzato.",
                kIconExclamation);
        return kExitVersionTooHigh;
    }

    LogLine(L"Version gate: within " + range + L", passed");
    Message(std::wstring(L"Assicurarsi che l'applicazione da aggiornare sia ") + L"attualmente chiusa.", kIconNone);
    host_.SetBusy(true);

    if (silent_) {
        // Bramble's live-update companion waits for this event to let go of its files.
        companion_.emplace();
        const int32_t made = companion_->MakeEvent(L"TsFetchEnd");
        for (int i = 0; i < 3; ++i) {
            companion_->TrigEvent();
        }
        LogLine(L"Companion's event TsFetchEnd " +
                std::wstring(made == 0 ? L"made" : L"not made (" + DecimalText(made) + L")") +
                L", signalled three times");
        Pause(3000);
    }

    {
        CProc processes;
        processes.BaseHwnd(FromHwnd(host_.ScanStartWindow()));
        for (int attempt = 1; attempt <= 3; ++attempt) {
            const int32_t result = processes.KillProcByTitle(L"Bmsvr");
            LogLine(L"Ending Bramble's server (window \"Bmsvr\"), attempt " + DecimalText(attempt) + L": " +
                    (result == 0 ? std::wstring(L"terminated") : L"not ended (" + DecimalText(result) + L")"));
            if (result == 0) {
                break;
            }
            Pause(1000);
        }
    }
    Pause(2000);

    WritePayload(folder);

    if (silent_) {
        Message(L"Aggiornamento concluso con successo.", kIconInformation);
    } else {
        Message(L"Aggiornamento concluso con successo." + kCrLf + L"Per verificare l'upgrade lanciare il programma e" +
                    kCrLf + L"controllare la versione del pacchetto nel menu 'Informazioni su'.",
                kIconInformation);
    }
    return kExitUpgraded;
}

void UpgradeRun::ExitStep(bool afterFailure) {
    if (silent_) {
        if (!restart_) {
            LogLine(L"Bramble not started again (/norestart)");
        } else if (afterFailure) {
            // A relaunch that fails again is not reported a second time.
            try {
                StartBramble(folder_);
            } catch (const Failure& failure) {
                LogLine(L"Bramble could not be started again: " + failure.Description());
            }
        } else if (exitCode_ == kExitUpgraded) {
            // Everything is written: a relaunch that fails does not undo that. It is reported, and
            // the run ends as upgraded without Bramble started.
            try {
                StartBramble(folder_);
            } catch (const Failure& failure) {
                LogLine(L"Bramble could not be started again");
                exitCode_ = kExitUpgradedNotStarted;
                Message(failure.Description(), kIconNone);
            }
        } else {
            StartBramble(folder_);
        }
    }
    host_.SetBusy(false);
}

}  // namespace

int RunUpgradeProcedure(UpgradeHost& host, const UpgradeOptions& options) { return UpgradeRun(host, options).Run(); }

std::wstring GetAppFolder(const std::wstring& sExeName) {
    try {
        CRegistry registry;
        const std::wstring key = kAppPathsKey + sExeName;
        const std::wstring value = registry.ReadString(kHKeyLocalMachine, key, L"", L"", 200);
        const auto none = [&](const std::wstring& why) {
            LogLine(L"No installation: " + why);
            return std::wstring();
        };
        // What the ANSI read gives must be what is stored: a character the code page lacks comes
        // back as a look-alike and could name another folder.
        const auto stored = registry.ReadStoredText(kHKeyLocalMachine, key, L"");
        if (!stored) {
            return none(L"HKLM\\" + key + L" holds no path");
        }
        LogLine(L"App Paths value of " + sExeName + L": \"" + stored->text + L"\"" +
                (stored->type == REG_EXPAND_SZ ? L" (expandable)" : L""));
        if (value.empty()) {
            return none(L"the value is empty or longer than 199 characters");
        }
        if (stored->text != value || !IsExactInAnsi(stored->text)) {
            return none(L"the value holds characters the ANSI code page cannot represent");
        }
        std::wstring path = Unquoted(TrimBlanks(value));
        if (stored->type == REG_EXPAND_SZ) {
            path = Expanded(path);
            LogLine(L"Expanded: \"" + path + L"\"");
        }
        // Only an existing program of that name, by a full path, is an installation.
        if (!IsAbsolutePath(path)) {
            return none(L"not a full path (a drive letter or \\\\server\\share)");
        }
        if (LowerCase(PathInfo(path, kPathFileName)) != LowerCase(sExeName)) {
            return none(L"the value names another program than " + sExeName);
        }
        const std::wstring folder = FixPath(PathInfo(path, kPathFolder), kFalse);
        if (folder.empty() || !IsFolder(folder)) {
            return none(L"the folder " + folder + L" does not exist");
        }
        if (!FileExists(folder + sExeName)) {
            return none(L"there is no " + sExeName + L" in " + folder);
        }
        LogLine(L"Installation folder: " + folder);
        return folder;
    } catch (...) {
        LogLine(L"No installation: the App Paths value could not be read");
        return {};
    }
}

std::wstring VersionForDisplay(const std::wstring& version) {
    std::wstring shown = version;
    std::erase(shown, L'\0');
    return shown;
}

std::wstring ReadFirstLine(const std::wstring& path) {
    const UniqueFile file(CreateFileA(ToAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        throw Failure::FromLastError(path);
    }
    std::string line;
    bool atEnd = true;
    char chunk[512];
    DWORD read = 0;
    for (;;) {
        if (!ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr)) {
            throw Failure::FromLastError(path);
        }
        if (read == 0) {
            break;
        }
        atEnd = false;
        const std::string_view piece(chunk, read);
        const size_t carriageReturn = piece.find('\r');
        line.append(piece.substr(0, carriageReturn));
        if (carriageReturn != std::string_view::npos) {
            break;
        }
    }
    if (atEnd) {
        throw Failure::ReadPastEnd(path);
    }
    return FromAnsi(line);
}
