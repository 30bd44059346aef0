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

// One run: the objects it keeps until it ends and the steps of the procedure.
class UpgradeRun {
public:
    UpgradeRun(UpgradeHost& host, bool silent) : host_(host), silent_(silent) {}

    int Run();

private:
    int Steps();
    void ExitStep(bool afterFailure);
    std::wstring InstalledVersion(const std::wstring& folder);
    CFileVer& FileVer();

    UpgradeHost& host_;
    const bool silent_;
    int exitCode_ = kExitNotRun;
    std::unique_ptr<CFileVer> fileVer_;
    std::optional<CProcEvent> companion_;  // the companion's event lives until the run ends
};

void RelaunchBramble() {
    const std::wstring folder = GetAppFolder(L"Bramble.exe");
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

int UpgradeRun::Run() {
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
    const std::wstring folder = GetAppFolder(L"Bramble.exe");
    if (folder.empty()) {
        host_.ShowMessage(L"Non è stata trovata nessuna installazione da aggiornare." + kCrLf + kNotPerformed,
                          kIconInformation);
        return kExitNoInstallation;
    }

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
                RelaunchBramble();
            } catch (...) {
            }
        } else {
            RelaunchBramble();
        }
    }
    host_.SetBusy(false);
}

}  // namespace

int RunUpgradeProcedure(UpgradeHost& host, bool silent) { return UpgradeRun(host, silent).Run(); }

std::wstring GetAppFolder(const std::wstring& sExeName) {
    try {
        CRegistry registry;
        const std::wstring path = registry.ReadString(
            kHKeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + sExeName, L"", L"", 200);
        return FixPath(PathInfo(path, kPathFolder), kFalse);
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
