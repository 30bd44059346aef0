#pragma once
// The program's only window. Its load event sets up the look and then decides the mode: started
// with the single word "silent" it runs the upgrade at once, hidden; otherwise it waits for a
// click on the update button. The upgrade itself (app/Upgrade.h) reports through this window.
#include <cstdint>
#include <exception>
#include <string>

#include <windows.h>

#include "app/CommandLine.h"
#include "app/Constants.h"
#include "app/MainWindowLook.h"
#include "app/Upgrade.h"
#include "support/TessCommon.h"

class FMain : public PointerTarget, private UpgradeHost {
public:
    FMain();
    ~FMain();
    FMain(const FMain&) = delete;
    FMain& operator=(const FMain&) = delete;

    // Creates the window and runs its load event with the program's arguments. In silent mode
    // the upgrade runs here and the window is closed when this returns.
    void Load(const CommandLineOptions& options);
    void Load(const std::wstring& commandLine) { Load(ParseCommandLine(commandLine)); }
    // Shows the window and handles its messages until it closes. Whatever a message handler
    // threw is raised here, after the loop, with the window closed.
    void ShowAndWait();

    bool IsOpen() const { return hwnd_ != nullptr; }
    HWND Hwnd() const { return hwnd_; }
    HWND UpdateButton() const { return cmdUpd_; }
    int ExitCode() const { return exitCode_; }
    int32_t MousePointer() const { return mousePointer_; }
    const MainWindowLook& Look() const { return look_; }
    void SetMousePointer(int32_t code) override;

    bool Silent = false;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateMainWindow();
    void OnCommand(WORD id, WORD code);
    bool OnSetCursor(WORD hitTest);
    void OnClose();
    void RaisePending();

    void RunUpgrade();
    void Close();

    // The upgrade's view of the window.
    void ShowMessage(const std::wstring& text, uint32_t icon) override;
    void SetBusy(bool busy) override;
    HWND ScanStartWindow() const override { return hwnd_; }

    HWND hwnd_ = nullptr;
    HWND cmdUpd_ = nullptr;
    int exitCode_ = kExitNotRun;
    int32_t mousePointer_ = kPointerDefault;
    bool running_ = false;
    bool restart_ = true;         // Bramble is started again at the end of a silent run
    std::exception_ptr pending_;  // thrown by a message handler, raised after the message loop
    MainWindowLook look_;
};

// The whole program for its command line: COM for the thread, the window, the run; returns the
// process's exit code. A failure that ends the program is shown in a box, never silently.
int RunProgram(const std::wstring& commandLine);
