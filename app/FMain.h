#pragma once
// The program's only window. Its load event sets up the look and then decides the mode: started
// with the single word "silent" it runs the upgrade at once, hidden; otherwise it waits for a
// click on the update button.
#include <cstdint>
#include <string>

#include <windows.h>

#include <memory>
#include <optional>

#include "app/Constants.h"
#include "app/MainWindowLook.h"
#include "process/CProcEvent.h"
#include "support/CFileVer.h"
#include "support/TessCommon.h"

class FMain : public PointerTarget {
public:
    FMain();
    ~FMain();
    FMain(const FMain&) = delete;
    FMain& operator=(const FMain&) = delete;

    // Creates the window and runs its load event with the program's arguments. In silent mode
    // the upgrade runs here and the window is closed when this returns.
    void Load(const std::wstring& commandLine);
    // Shows the window and handles its messages until it closes.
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

    void RunUpgrade();
    int UpgradeSteps(std::optional<CProcEvent>& companion);
    void ExitStep(bool afterFailure);
    void RelaunchBramble();
    std::wstring GetAppFolder(const std::wstring& sExeName);
    std::wstring InstalledVersion(const std::wstring& folder);
    void Message(const std::wstring& text, uint32_t icon);
    void Close();

    HWND hwnd_ = nullptr;
    HWND cmdUpd_ = nullptr;
    int exitCode_ = kExitNotRun;
    int32_t mousePointer_ = kPointerDefault;
    bool running_ = false;
    std::unique_ptr<CFileVer> fileVer_;
    MainWindowLook look_;
};

// The version text as a message shows it: without zero characters, which would cut the box's
// text short.
std::wstring VersionForDisplay(const std::wstring& version);
// The first line of a text file: up to its first carriage return or its end, zero characters
// included. An empty file raises the read-past-end failure.
std::wstring ReadFirstLine(const std::wstring& path);
// True for the single word "silent", in any letter case, with blanks around it.
bool IsSilentCommandLine(const std::wstring& commandLine);
