#include "app/FMain.h"

#include <new>
#include <optional>

#include "resources/Version.h"

#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/GuiScopes.h"
#include "support/RunLog.h"
#include "support/Seams.h"

namespace {

constexpr char kWindowClass[] = "BrambleUpdMain";
// Fixed single border: a system menu and a minimize button, no maximize button, no sizing.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

}  // namespace

namespace {

// A run without a window and without a single message box: each message goes to the log (the
// procedure writes every one there) and the run goes on as if OK had been pressed.
class QuietHost : public UpgradeHost {
public:
    void ShowMessage(const std::wstring&, uint32_t) override {}
    void SetBusy(bool) override {}
    // No window of its own: the search for Bramble's server starts at the top of the Z-order.
    HWND ScanStartWindow() const override { return GetTopWindow(nullptr); }
};

// A message of the program itself: in a box, or only in the log when nothing may be shown.
void Tell(const CommandLineOptions& options, const std::wstring& text, uint32_t icon) {
    LogMessage(text, icon);
    if (!options.quiet) {
        ShowMessageBox(nullptr, text, std::wstring(kAppTitle), icon);
    }
}

int RunMode(const CommandLineOptions& options) {
    if (!options.error.empty()) {
        Tell(options, options.error + L"\r\n\r\n" + UsageText(), kIconExclamation);
        return kExitBadCommandLine;
    }
    if (options.help) {
        Tell(options, UsageText(), kIconInformation);
        return kExitUpgraded;
    }
    const UpgradeOptions upgrade{options.silent, !options.noRestart};
    if (options.quiet) {
        LogLine(L"Mode: quiet (silent, without window or message boxes)");
        QuietHost host;
        return RunUpgradeProcedure(host, upgrade);
    }
    LogLine(options.silent ? L"Mode: silent" : L"Mode: interactive");
    FMain form;
    form.Load(options);
    form.ShowAndWait();
    return form.ExitCode();
}

}  // namespace

int RunProgram(const std::wstring& commandLine) {
    const ScopedComInit com;  // the pictures and the shell use COM
    const CommandLineOptions options = ParseCommandLine(commandLine);
    std::optional<ScopedRunLog> log;
    if (options.logFile) {
        log.emplace(*options.logFile);
    } else if (options.quiet) {
        log.emplace(TemporaryFolderFile(L"BrambleUpd.log"));
    }
    LogLine(L"BrambleUpd " BRAMBLEUPD_VERSION_WTEXT L", for installed versions " + std::wstring(kMinVersion) + L" to " +
            std::wstring(kTargetVersion));
    LogLine(L"Command line: \"" + commandLine + L"\"");
    int exitCode = kExitFailed;
    std::wstring description;
    try {
        exitCode = RunMode(options);
    } catch (const Failure& failure) {
        description = failure.Description();
    } catch (const std::bad_alloc&) {
        description = Failure::OutOfMemory().Description();
    } catch (const std::exception& exception) {
        description = FromAnsi(exception.what());
    } catch (...) {
        description = L"Unexpected failure";
    }
    if (!description.empty()) {
        Tell(options, description, kIconCritical);
        exitCode = kExitFailed;
    }
    LogLine(L"Exit code " + DecimalText(exitCode) + L": " + ExitCodeMeaning(exitCode));
    return exitCode;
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

void FMain::Load(const CommandLineOptions& options) {
    CreateMainWindow();
    look_.SetUp();
    restart_ = !options.noRestart;
    if (!options.silent) {
        return;
    }
    Silent = true;
    ShowWindow(hwnd_, SW_HIDE);
    ProcessPendingMessages();
    RunUpgrade();
    Close();
}

void FMain::ShowAndWait() {
    if (hwnd_ != nullptr && !pending_) {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        UpdateWindow(hwnd_);
    }
    MSG message;
    while (hwnd_ != nullptr && !pending_ && GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageA(hwnd_, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    RaisePending();
}

void FMain::RaisePending() {
    if (pending_) {
        Close();
        std::rethrow_exception(std::exchange(pending_, nullptr));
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
    // Nothing thrown may unwind through Windows' own code: keep it, and let the message loop
    // raise it once the dispatch has returned. The thread message wakes a loop that waits.
    try {
        return form->HandleMessage(message, wParam, lParam);
    } catch (...) {
        if (!form->pending_) {
            form->pending_ = std::current_exception();
        }
        PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
        return 0;
    }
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

void FMain::ShowMessage(const std::wstring& text, uint32_t icon) {
    ShowMessageBox(hwnd_, text, std::wstring(kAppTitle), icon);
}

void FMain::SetBusy(bool busy) { SetBusyPointer(ToFlag(busy), this); }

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
    exitCode_ = RunUpgradeProcedure(*this, UpgradeOptions{Silent, restart_});
    Close();
    running_ = false;
}
