#include "app/FMain.h"

#include <new>
#include <optional>

#include "app/Payload.h"
#include "process/CProc.h"
#include "process/CProcEvent.h"
#include "support/AnsiText.h"
#include "support/CRegistry.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "support/Seams.h"

namespace {

constexpr char kWindowClass[] = "BrambleUpdMain";
// Fixed single border: a system menu and a minimize button, no maximize button, no sizing.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

const std::wstring kCrLf = L"\r\n";
const std::wstring kNotPerformed = L"Aggiornamento non effettuato.";

}  // namespace

bool IsSilentCommandLine(const std::wstring& commandLine) { return LowerCase(TrimBlanks(commandLine)) == L"silent"; }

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

FMain::FMain() = default;

FMain::~FMain() { Close(); }

void FMain::SetMousePointer(int32_t code) {
    mousePointer_ = code;
    POINT cursor;
    if (hwnd_ != nullptr && GetCursorPos(&cursor)) {
        const HWND under = WindowFromPoint(cursor);
        if (under == hwnd_ || IsChild(hwnd_, under)) {
            // The pointer changes at once, not only at the next mouse move.
            const auto hitTest =
                static_cast<WORD>(SendMessageA(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(cursor.x, cursor.y)));
            OnSetCursor(hitTest);
        }
    }
}

void FMain::Load(const std::wstring& commandLine) {
    CreateMainWindow();
    look_.SetUp();
    if (!IsSilentCommandLine(commandLine)) {
        return;
    }
    Silent = true;
    ShowWindow(hwnd_, SW_HIDE);
    ProcessPendingMessages();
    RunUpgrade();
    Close();
}

void FMain::ShowAndWait() {
    if (hwnd_ == nullptr) {
        return;
    }
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    MSG message;
    while (hwnd_ != nullptr && GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageA(hwnd_, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void FMain::CreateMainWindow() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass{};
    if (!GetClassInfoExA(instance, kWindowClass, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = MainWindowLook::AppIcon(instance, true);
        windowClass.hIconSm = MainWindowLook::AppIcon(instance, false);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = nullptr;  // the whole client area is painted from the backdrop
        windowClass.lpszClassName = kWindowClass;
        if (RegisterClassExA(&windowClass) == 0) {
            throw Failure::FromLastError();
        }
    }
    if (CreateWindowExA(0, kWindowClass, ToAnsi(L"Tidewell by Tessaly").c_str(), kWindowStyle, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this) == nullptr) {
        throw Failure::FromLastError();
    }
    look_.CreateControls(hwnd_, instance);
    cmdUpd_ = look_.UpdateButton();
    if (cmdUpd_ == nullptr) {
        throw Failure::FromLastError();
    }
    SetFocus(cmdUpd_);
}

LRESULT CALLBACK FMain::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<FMain*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        form->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<FMain*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (form == nullptr) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return form->HandleMessage(message, wParam, lParam);
}

LRESULT FMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_PAINT:
            look_.OnPaint();
            return 0;
        case WM_ERASEBKGND:
            return TRUE;  // WM_PAINT covers the whole client area from the backdrop
        case WM_DRAWITEM:
            if (look_.OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) {
                return TRUE;
            }
            break;
        case WM_DPICHANGED:
            look_.OnDpiChanged(*reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_SETCURSOR:
            if (OnSetCursor(LOWORD(lParam))) {
                return TRUE;
            }
            break;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_NCDESTROY: {
            const HWND hwnd = hwnd_;
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            cmdUpd_ = nullptr;
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProcA(hwnd_, message, wParam, lParam);
}

void FMain::OnCommand(WORD id, WORD code) {
    if (id == kIdUpdateButton && code == BN_CLICKED) {
        RunUpgrade();
    } else if (id == kIdImage1 && code == STN_CLICKED) {
        OpenWebSite();  // the window stays open and waiting
    }
}

bool FMain::OnSetCursor(WORD hitTest) {
    // While a run is under way, the hourglass covers the whole window, pictures included.
    if (mousePointer_ == kPointerHourglass || ApplicationMousePointer() == kPointerHourglass) {
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        return true;
    }
    if (hitTest != HTCLIENT) {
        return false;
    }
    POINT cursor;
    if (GetCursorPos(&cursor) && ScreenToClient(hwnd_, &cursor) && look_.IsOverPicture(cursor) &&
        look_.HandCursor() != nullptr) {
        SetCursor(look_.HandCursor());
    } else {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    }
    return true;
}

void FMain::OnClose() {
    // The window closes only when no run is under way.
    if (!running_) {
        Close();
    }
}

void FMain::Close() {
    if (hwnd_ != nullptr) {
        DestroyWindow(hwnd_);
    }
}

void FMain::Message(const std::wstring& text, uint32_t icon) {
    ShowMessageBox(hwnd_, text, std::wstring(kAppTitle), icon);
}

std::wstring FMain::GetAppFolder(const std::wstring& sExeName) {
    try {
        CRegistry registry;
        const std::wstring path = registry.ReadString(
            kHKeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + sExeName, L"", L"", 200);
        return FixPath(PathInfo(path, kPathFolder), kFalse);
    } catch (...) {
        return {};
    }
}

std::wstring FMain::InstalledVersion(const std::wstring& folder) {
    if (FileExists(folder + L"PackVer.dat")) {
        return ReadFirstLine(folder + L"PackVer.dat");
    }
    if (!fileVer_) {
        fileVer_ = std::make_unique<CFileVer>();
    }
    return fileVer_->GetVersion(folder + L"Bramble.exe", kTrue, kTrue, kFalse, kTrue);
}

void FMain::RunUpgrade() {
    // A click that reaches the window while a run is under way (a window scan lets messages
    // through) must not start another.
    if (running_) {
        return;
    }
    running_ = true;
    if (cmdUpd_ != nullptr) {
        EnableWindow(cmdUpd_, FALSE);
    }
    std::optional<CProcEvent> companion;  // the companion's event lives until the run ends
    try {
        try {
            exitCode_ = UpgradeSteps(companion);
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
            Message(failure.Description(), kIconNone);
            Message(kNotPerformed, kIconInformation);
        } catch (...) {
            // Nothing more can be reported; the exit still runs.
        }
        ExitStep(true);
    }
    running_ = false;
}

int FMain::UpgradeSteps(std::optional<CProcEvent>& companion) {
    const std::wstring folder = GetAppFolder(L"Bramble.exe");
    if (folder.empty()) {
        Message(L"Non è stata trovata nessuna installazione da aggiornare." + kCrLf + kNotPerformed, kIconInformation);
        return kExitNoInstallation;
    }

    const std::wstring installed = InstalledVersion(folder);
    if (!fileVer_) {
        fileVer_ = std::make_unique<CFileVer>();
    }
    if (fileVer_->VersCompare(std::wstring(kMinVersion), installed, kVersOlder) != kFalse) {
        Message(L"La versione installata su questo computer (" + VersionForDisplay(installed) + L") è troppo bassa" +
                    L" per essere aggiornata con questo upgrade." + kCrLf +
                    L"Prelevare l'aggiornamento appropriato alla versione installata.",
                kIconExclamation);
        return kExitVersionTooLow;
    }
    if (fileVer_->VersCompare(installed, std::wstring(kTargetVersion), kVersOlder) != kFalse) {
        Message(L"Questo aggiornamento è meno recente della versione installata (" + VersionForDisplay(installed) +
                    L")" + kCrLf + L"e non può quindi essere utilizzato.",
                kIconExclamation);
        return kExitVersionTooHigh;
    }

    Message(std::wstring(L"Assicurarsi che l'applicazione da aggiornare sia ") + L"attualmente chiusa.", kIconNone);
    SetBusyPointer(kTrue, this);

    if (Silent) {
        // Bramble's live-update companion waits for this event to let go of its files.
        companion.emplace();
        companion->MakeEvent(L"TsFetchEnd");
        for (int i = 0; i < 3; ++i) {
            companion->TrigEvent();
        }
        Pause(3000);
    }

    {
        CProc processes;
        processes.BaseHwnd(FromHwnd(hwnd_));
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (processes.KillProcByTitle(L"Bmsvr") == 0) {
                break;
            }
            Pause(1000);
        }
    }
    Pause(2000);

    WritePayload(folder);

    if (Silent) {
        Message(L"Aggiornamento concluso con successo.", kIconInformation);
    } else {
        Message(L"Aggiornamento concluso con successo." + kCrLf + L"Per verificare l'upgrade lanciare il programma e" +
                    kCrLf + L"controllare la versione del pacchetto nel menu 'Informazioni su'.",
                kIconInformation);
    }
    return kExitUpgraded;
}

void FMain::ExitStep(bool afterFailure) {
    if (Silent) {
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
    SetBusyPointer(kFalse, this);
    Close();
}

void FMain::RelaunchBramble() {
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
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
