#pragma once
// The maker's general helpers: paths, files, system folders, pauses, the busy pointer and the
// link to the maker's web site. No state is kept between calls.
#include <cstdint>
#include <string>
#include <vector>

#include "support/Flag.h"

// Selectors of PathInfo.
constexpr int32_t kPathFileName = 1;
constexpr int32_t kPathExtension = 2;
constexpr int32_t kPathBaseName = 3;
constexpr int32_t kPathFolder = 4;

// Mouse pointer codes.
constexpr int32_t kPointerDefault = 0;
constexpr int32_t kPointerHourglass = 11;

// Something that shows a mouse pointer of its own (the main window).
class PointerTarget {
public:
    virtual void SetMousePointer(int32_t code) = 0;

protected:
    ~PointerTarget() = default;
};

// One component of `sPath` (blanks around it ignored): 1 file name, 2 extension, 3 base name,
// 4 folder without its trailing backslash; 0 gives "". Another selector is refused with a
// message box, as is a text longer than 32,767 characters; both give "".
std::wstring PathInfo(const std::wstring& sPath, int32_t BackInfo);
// `sPath` with a trailing backslash ("" stays ""); with `fRemove` exactly -1, `sPath` less its
// last character instead.
std::wstring FixPath(const std::wstring& sPath, Flag16 fRemove);
// True when a file (hidden and system files included, folders not) matches `sFile`.
Flag16 FileExists(const std::wstring& sFile);
// Deletes `sFile`, resetting its attributes first when `fClearAttr` is non-zero; 0 or the number
// of the failure.
int32_t KillFile(const std::wstring& sFile, Flag16 fClearAttr);
void Pause(int32_t lMilliseconds);
// Hourglass for any non-zero `fBusy`, else the default pointer; on `oTarget`, or for the whole
// application when it is null.
void SetBusyPointer(Flag16 fBusy, PointerTarget* oTarget = nullptr);
// The pointer code last set for the whole application.
int32_t ApplicationMousePointer();
std::wstring GetSystemFolder();
std::wstring GetWindowsFolder();
void OpenWebSite();

// The pieces of `text` between the `separator`s: one more than there are separators, empty
// pieces included; the empty text has none.
std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator);
// `text` without the blanks (spaces only) around it.
std::wstring TrimBlanks(const std::wstring& text);
// `text` without one pair of quotation marks around it.
std::wstring Unquoted(const std::wstring& text);
// Lets the window messages waiting for the calling thread run once (a WM_QUIT is put back for
// the thread's own message loop).
void ProcessPendingMessages();

// The maker's web-site address, fixed when the package is built.
std::wstring WebSiteAddress();
// The file name of the running executable, such as "BrambleUpd.exe".
std::wstring ExecutableFileName();
