/*
 * Opens the run's log file and appends time-stamped lines to it. It keeps a process-wide pointer
 * to the current log, which ScopedRunLog sets and restores, so LogLine and LogMessage can write
 * from anywhere without a log being passed around. A failure to convert, open or write costs only
 * a line and never escapes as an exception.
 */
#include "support/RunLog.h"

#include "support/AnsiText.h"
#include "support/Seams.h"

namespace {

// A function-local static, so the pointer exists before any ScopedRunLog is made. Null means no
// log, and LogLine then writes nothing.
RunLog*& CurrentLog() {
    static RunLog* log = nullptr;
    return log;
}

}  // namespace

RunLog::RunLog(const std::wstring& path) noexcept {
    // ToAnsi may throw. The catch leaves the log closed, so Write returns at once for the whole
    // run.
    try {
        // Appended to, and shared, so that several runs and a reader can have it open at once.
        file_.Reset(CreateFileA(ToAnsi(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    } catch (...) {
        file_.Reset();
    }
}

void RunLog::Write(const std::wstring& text) noexcept {
    if (!file_) {
        return;
    }
    try {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        // Fixed widths, zeros in front: 2026-12-16 07:05:09.042
        const auto digits = [](unsigned value, size_t width) {
            std::wstring text = DecimalText(value);
            return std::wstring(text.size() < width ? width - text.size() : 0, L'0') + text;
        };
        const std::wstring stamp = digits(now.wYear, 4) + L"-" + digits(now.wMonth, 2) + L"-" + digits(now.wDay, 2) +
                                   L" " + digits(now.wHour, 2) + L":" + digits(now.wMinute, 2) + L":" +
                                   digits(now.wSecond, 2) + L"." + digits(now.wMilliseconds, 3) + L"  ";
        std::wstring line = text;
        // Searching on from the start of the replacement is enough, because " / " holds no CRLF.
        // For example, "a\r\nb" becomes "a / b".
        for (size_t at = line.find(L"\r\n"); at != std::wstring::npos; at = line.find(L"\r\n", at)) {
            line.replace(at, 2, L" / ");
        }
        // Embedded NULs are dropped so each entry stays plain text on one line.
        std::erase(line, L'\0');
        const std::string bytes = ToUtf8(stamp + line) + "\r\n";
        DWORD written = 0;
        // The flush follows only a successful write, so a run killed right after leaves this line
        // on disk.
        if (WriteFile(file_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
            FlushFileBuffers(file_.Get());
        }
    } catch (...) {
        // A line that cannot be written is left out.
    }
}

// The current log is read into previous_ before being replaced, so nested scopes unwind back to
// the outer log.
ScopedRunLog::ScopedRunLog(const std::wstring& path) noexcept : log_(path), previous_(CurrentLog()) {
    CurrentLog() = &log_;
}

ScopedRunLog::~ScopedRunLog() { CurrentLog() = previous_; }

void LogLine(const std::wstring& text) noexcept {
    if (RunLog* log = CurrentLog()) {
        log->Write(text);
    }
}

void LogMessage(const std::wstring& text, uint32_t icon) noexcept {
    // Unknown icon values are named "none".
    const wchar_t* name = icon == kIconInformation   ? L"information"
                          : icon == kIconExclamation ? L"exclamation"
                          : icon == kIconCritical    ? L"critical"
                                                     : L"none";
    try {
        LogLine(L"Message (icon " + DecimalText(icon) + L", " + name + L"): " + text);
    } catch (...) {
        // Not even the line could be made: it is left out.
    }
}

std::wstring TemporaryFolderFile(const std::wstring& name) {
    char folder[MAX_PATH + 1];
    // The returned length excludes the terminating zero. A buffer that is too small makes the call
    // return the size it needs, so zero or anything above MAX_PATH falls back to the bare name,
    // relative to the current folder.
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH) {
        return name;
    }
    return FromAnsi(std::string_view(folder, length)) + name;
}
