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
#include "support/Seams.h"
#include "support/TessCommon.h"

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
    UpgradeRun(UpgradeHost& host, bool silent) : host_(host), silent_(silent) {}

    int Run();

private:
    int Steps();
    void ExitStep(bool afterFailure);
    void Relaunch();
    std::wstring InstalledVersion(const std::wstring& folder);
    CFileVer& FileVer();

    UpgradeHost& host_;
    const bool silent_;
    int exitCode_ = kExitNotRun;
    std::wstring folder_;  // the installation folder once found; the relaunch uses it too
    std::unique_ptr<CFileVer> fileVer_;
    std::optional<CProcEvent> companion_;  // the companion's event lives until the run ends
};

// Starts Bramble from `folder` (its installation folder), not waited for.
void StartBramble(const std::wstring& folder) {
    // Without an installation there is no known Bramble to start; a bare name would be looked up
    // in the current folder, where anyone could have put a program of that name.
    if (folder.empty()) {
        throw Failure::FromWin32(ERROR_FILE_NOT_FOUND, L"Bramble.exe");
    }
    const std::wstring path = folder + L"Bramble.exe";
    const std::string application = ToAnsi(path);
    // The full path, quoted, so that blanks in it cannot make Windows start another program.
    std::string commandLine = "\"" + application + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        ToAnsi(folder).c_str(), &startup, &process)) {
        throw Failure::FromLastError(path);
    }
    const UniqueKernelHandle thread(process.hThread);
    const UniqueKernelHandle started(process.hProcess);
}

// `value` without one pair of quotation marks around it.
std::wstring Unquoted(const std::wstring& value) {
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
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
        host_.ShowMessage(L"Un altro aggiornamento è già in corso su questo computer." + kCrLf + kNotPerformed,
                          kIconInformation);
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
        // A refusal changed nothing and keeps its code; any other outcome ends as a failure.
        if (exitCode_ == kExitNotRun || exitCode_ == kExitUpgraded) {
            exitCode_ = kExitFailed;
        }
        try {
            host_.ShowMessage(failure.Description(), kIconNone);
            host_.ShowMessage(kNotPerformed, kIconInformation);
        } catch (...) {
            // Nothing more can be reported; the exit still runs.
        }
        ExitStep(true);
    }
    return exitCode_;
}

CFileVer& UpgradeRun::FileVer() {
    if (!fileVer_) {
        fileVer_ = std::make_unique<CFileVer>();
    }
    return *fileVer_;
}

std::wstring UpgradeRun::InstalledVersion(const std::wstring& folder) {
    if (FileExists(folder + L"PackVer.dat")) {
        return ReadFirstLine(folder + L"PackVer.dat");
    }
    return FileVer().GetVersion(folder + L"Bramble.exe", kTrue, kTrue, kFalse, kTrue);
}

int UpgradeRun::Steps() {
    folder_ = GetAppFolder(L"Bramble.exe");
    const std::wstring& folder = folder_;
    if (folder.empty()) {
        host_.ShowMessage(L"Non è stata trovata nessuna installazione da aggiornare." + kCrLf + kNotPerformed,
                          kIconInformation);
        return kExitNoInstallation;
    }
    // A write-out that an earlier run could not finish (power loss, the process killed) is put
    // right before anything else is looked at.
    RecoverWriteOut(folder);

    const std::wstring installed = InstalledVersion(folder);
    if (FileVer().VersCompare(std::wstring(kMinVersion), installed, kVersOlder) != kFalse) {
        host_.ShowMessage(L"La versione installata su questo computer (" + VersionForDisplay(installed) +
                              L") è troppo bassa" + L" per essere aggiornata con questo upgrade." + kCrLf +
                              L"Prelevare l'aggiornamento appropriato alla versione installata.",
                          kIconExclamation);
        return kExitVersionTooLow;
    }
    if (FileVer().VersCompare(installed, std::wstring(kTargetVersion), kVersOlder) != kFalse) {
        host_.ShowMessage(L"Questo aggiornamento è meno recente della versione installata (" +
                              VersionForDisplay(installed) + L")" + kCrLf + L"e non può quindi essere utilizzato.",
                          kIconExclamation);
        return kExitVersionTooHigh;
    }

    host_.ShowMessage(std::wstring(L"Assicurarsi che l'applicazione da aggiornare sia ") + L"attualmente chiusa.",
                      kIconNone);
    host_.SetBusy(true);

    if (silent_) {
        // Bramble's live-update companion waits for this event to let go of its files.
        companion_.emplace();
        companion_->MakeEvent(L"TsFetchEnd");
        for (int i = 0; i < 3; ++i) {
            companion_->TrigEvent();
        }
        Pause(3000);
    }

    {
        CProc processes;
        processes.BaseHwnd(FromHwnd(host_.ScanStartWindow()));
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (processes.KillProcByTitle(L"Bmsvr") == 0) {
                break;
            }
            Pause(1000);
        }
    }
    Pause(2000);

    WritePayload(folder);

    if (silent_) {
        host_.ShowMessage(L"Aggiornamento concluso con successo.", kIconInformation);
    } else {
        host_.ShowMessage(L"Aggiornamento concluso con successo." + kCrLf +
                              L"Per verificare l'upgrade lanciare il programma e" + kCrLf +
                              L"controllare la versione del pacchetto nel menu 'Informazioni su'.",
                          kIconInformation);
    }
    return kExitUpgraded;
}

void UpgradeRun::ExitStep(bool afterFailure) {
    if (silent_) {
        if (afterFailure) {
            // A relaunch that fails again is not reported a second time.
            try {
                StartBramble(folder_);
            } catch (...) {
            }
        } else if (exitCode_ == kExitUpgraded) {
            // Everything is written: a relaunch that fails does not undo that. It is reported, and
            // the run ends as upgraded without Bramble started.
            try {
                StartBramble(folder_);
            } catch (const Failure& failure) {
                exitCode_ = kExitUpgradedNotStarted;
                host_.ShowMessage(failure.Description(), kIconNone);
            }
        } else {
            StartBramble(folder_);
        }
    }
    host_.SetBusy(false);
}

}  // namespace

int RunUpgradeProcedure(UpgradeHost& host, bool silent) { return UpgradeRun(host, silent).Run(); }

std::wstring GetAppFolder(const std::wstring& sExeName) {
    try {
        CRegistry registry;
        const std::wstring key = kAppPathsKey + sExeName;
        const std::wstring value = registry.ReadString(kHKeyLocalMachine, key, L"", L"", 200);
        // What the ANSI read gives must be what is stored: a character the code page lacks comes
        // back as a look-alike and could name another folder.
        const auto stored = registry.ReadStoredText(kHKeyLocalMachine, key, L"");
        if (value.empty() || !stored || stored->text != value || !IsExactInAnsi(stored->text)) {
            return {};
        }
        std::wstring path = Unquoted(TrimBlanks(value));
        if (stored->type == REG_EXPAND_SZ) {
            path = Expanded(path);
        }
        // Only an existing program of that name, by a full path, is an installation.
        if (!IsAbsolutePath(path) || LowerCase(PathInfo(path, kPathFileName)) != LowerCase(sExeName)) {
            return {};
        }
        const std::wstring folder = FixPath(PathInfo(path, kPathFolder), kFalse);
        if (folder.empty() || !IsFolder(folder) || !FileExists(folder + sExeName)) {
            return {};
        }
        return folder;
    } catch (...) {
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
