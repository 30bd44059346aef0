#pragma once
// The one failure type of the program: a number and a description. A Win32 failure keeps its
// Windows error code and the system's description of it; the program's own failures have fixed
// numbers and texts.
#include <cstdint>
#include <exception>
#include <string>

#include <windows.h>

class Failure : public std::exception {
public:
    // The program's own failure numbers.
    static constexpr int32_t kInvalidArgument = 5;
    static constexpr int32_t kOverflow = 6;
    static constexpr int32_t kOutOfMemory = 7;
    static constexpr int32_t kSubscriptOutOfRange = 9;
    static constexpr int32_t kReadPastEnd = 62;

    Failure(int32_t number, std::wstring description);

    // A failed Windows call: `code` is its error code; `subject` (a file name, say) is named in
    // the description when not empty.
    static Failure FromWin32(DWORD code, const std::wstring& subject = {});
    // Same, taking the code from GetLastError() of the call that just failed.
    static Failure FromLastError(const std::wstring& subject = {});

    static Failure InvalidArgument();
    static Failure Overflow();
    static Failure OutOfMemory();
    static Failure SubscriptOutOfRange();
    static Failure ReadPastEnd(const std::wstring& subject = {});

    int32_t Number() const noexcept { return number_; }
    const std::wstring& Description() const noexcept { return description_; }
    const char* what() const noexcept override { return "Failure"; }

private:
    int32_t number_;
    std::wstring description_;
};

// The system's own description of a Windows error code, without its trailing line break.
std::wstring SystemErrorText(DWORD code);
