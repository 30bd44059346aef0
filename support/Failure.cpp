/*
 * Builds Failure values. A Win32 failure takes the system's text for its code, with the subject
 * added on a line of its own. The program's own failures carry a fixed number and text.
 * SystemErrorText falls back to a decimal form when the system gives no text.
 */
#include "support/Failure.h"

#include "support/AnsiText.h"

Failure::Failure(int32_t number, std::wstring description) : number_(number), description_(std::move(description)) {}

std::wstring SystemErrorText(DWORD code) {
    char* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call allocates the text itself and stores its
    // address in buffer through the cast. That is why the buffer is released with LocalFree below.
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer != nullptr) {
        text = FromAnsi(std::string_view(buffer, length));
    }
    LocalFree(buffer);
    // System texts end in a line break, which is trimmed along with any trailing blanks, so
    // "Access is denied.\r\n" becomes "Access is denied.".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    // A code with no system text, or one trimmed to nothing, is still described, for example
    // "Windows error 12345".
    if (text.empty()) {
        text = L"Windows error " + DecimalText(code);
    }
    return text;
}

Failure Failure::FromWin32(DWORD code, const std::wstring& subject) {
    std::wstring description = SystemErrorText(code);
    if (!subject.empty()) {
        // The CRLF puts the subject on its own line under the system text.
        description += L"\r\n" + subject;
    }
    return Failure(static_cast<int32_t>(code), std::move(description));
}

Failure Failure::FromLastError(const std::wstring& subject) { return FromWin32(GetLastError(), subject); }

Failure Failure::InvalidArgument() { return Failure(kInvalidArgument, L"Invalid procedure call or argument"); }
Failure Failure::Overflow() { return Failure(kOverflow, L"Overflow"); }
Failure Failure::OutOfMemory() { return Failure(kOutOfMemory, L"Out of memory"); }
Failure Failure::SubscriptOutOfRange() { return Failure(kSubscriptOutOfRange, L"Subscript out of range"); }

Failure Failure::ReadPastEnd(const std::wstring& subject) {
    std::wstring description = L"Input past end of file";
    if (!subject.empty()) {
        description += L"\r\n" + subject;
    }
    return Failure(kReadPastEnd, std::move(description));
}
