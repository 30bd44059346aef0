#pragma once
// The run's log, for those who deploy the package to many PCs: one UTF-8 line per event, each with
// its local time to the millisecond, appended to a file and flushed to disk before the run goes
// on, so that a run that is killed leaves its log up to that point. A log that cannot be opened or
// written is simply not written: it never stops or changes the upgrade.
//
//   const ScopedRunLog log(L"C:\\Deploy\\BrambleUpd.log");  // the log of this run
//   LogLine(L"Installed version 2.1.1, from PackVer.dat");  // anywhere in the run
#include <cstdint>
#include <string>

#include "support/Handles.h"

class RunLog {
public:
    explicit RunLog(const std::wstring& path) noexcept;
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    bool IsOpen() const noexcept { return file_.IsValid(); }
    // Appends one line: the time stamp, two blanks, `text` with its line breaks shown as " / ".
    void Write(const std::wstring& text) noexcept;

private:
    UniqueFile file_;
};

// Makes `log` the log of this run for the life of the object (the previous one afterwards).
class ScopedRunLog {
public:
    explicit ScopedRunLog(const std::wstring& path) noexcept;
    ~ScopedRunLog();
    ScopedRunLog(const ScopedRunLog&) = delete;
    ScopedRunLog& operator=(const ScopedRunLog&) = delete;

private:
    RunLog log_;
    RunLog* previous_;
};

// Writes a line to the log of this run, if there is one.
void LogLine(const std::wstring& text) noexcept;
// Writes a message as the user sees it (or would see it, in a quiet run): its icon and its text.
void LogMessage(const std::wstring& text, uint32_t icon) noexcept;
// The user's temporary folder followed by `name`, for a log nobody asked a place for.
std::wstring TemporaryFolderFile(const std::wstring& name);
