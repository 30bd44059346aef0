#include "app/FileReplacement.h"

#include <algorithm>

#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "support/RunLog.h"

namespace {

constexpr char kJournalHeader[] = "BrambleUpd replacement 1";
constexpr wchar_t kReplacing[] = L"replacing";
constexpr wchar_t kCommitted[] = L"committed";

DWORD Attributes(const std::wstring& path) { return GetFileAttributesA(ToAnsi(path).c_str()); }
bool Exists(const std::wstring& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

// Deletes a file whatever its attributes; true when it is gone.
bool Delete(const std::wstring& path) noexcept {
    try {
        const std::string ansi = ToAnsi(path);
        SetFileAttributesA(ansi.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileA(ansi.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    } catch (...) {
        return false;
    }
}

// Deletes a file, or, when it is in use (a program still running), has Windows delete it at the
// next restart.
void DeleteNowOrAtRestart(const std::wstring& path) noexcept {
    if (!Delete(path)) {
        try {
            MoveFileExA(ToAnsi(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        } catch (...) {
        }
    }
}

void Rename(const std::wstring& from, const std::wstring& to, const std::wstring& subject) {
    if (!MoveFileExA(ToAnsi(from).c_str(), ToAnsi(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw Failure::FromLastError(subject);
    }
}

void WriteWhole(const std::wstring& path, const void* data, size_t size, const std::wstring& subject) {
    const UniqueFile file(
        CreateFileA(ToAnsi(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        throw Failure::FromLastError(subject);
    }
    const auto* bytes = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.Get(), bytes, chunk, &written, nullptr)) {
            throw Failure::FromLastError(subject);
        }
        bytes += written;
        left -= written;
    }
    if (!FlushFileBuffers(file.Get())) {
        throw Failure::FromLastError(subject);
    }
}

std::string ReadWhole(const std::wstring& path) {
    const UniqueFile file(CreateFileA(ToAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        throw Failure::FromLastError(path);
    }
    std::string text;
    char chunk[4096];
    DWORD read = 0;
    // A read that fails is not the end of the file: a journal cut short would undo too little.
    while (true) {
        if (!ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr)) {
            throw Failure::FromLastError(path);
        }
        if (read == 0) {
            return text;
        }
        text.append(chunk, read);
    }
}

// A file another program holds open without letting others change it, or a program that is running
// (Windows keeps its file from being written or replaced), cannot be replaced: find that out before
// anything is replaced rather than in the middle. A read-only file refuses to be opened for
// writing; for it, only the right to rename and delete is tried.
void CheckReplaceable(const std::wstring& destination) {
    const std::string path = ToAnsi(destination);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    UniqueFile probe(CreateFileA(path.c_str(), DELETE | FILE_WRITE_DATA, share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe && GetLastError() == ERROR_ACCESS_DENIED &&
        (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0) {
        probe.Reset(CreateFileA(path.c_str(), DELETE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (!probe) {
        throw Failure::FromLastError(destination);
    }
}

// The identity of a file (its volume and index), which all its hard links share; false when it
// cannot be opened.
bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    const UniqueFile file(CreateFileA(ToAnsi(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && GetFileInformationByHandle(file.Get(), &info);
}

// True when both names lead to the same bytes: the same file, or equal contents.
bool SameContent(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    if (FileIdentity(a, first) && FileIdentity(b, second) &&
        first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
        first.nFileIndexLow == second.nFileIndexLow) {
        return true;
    }
    try {
        return ReadWhole(a) == ReadWhole(b);
    } catch (const Failure&) {
        return false;
    }
}

// Puts one destination back as it was before the replacement; safe to repeat.
void Undo(const FileReplacement::Entry& entry) {
    const std::wstring& destination = entry.destination;
    const std::wstring staged = StagedFileName(destination);
    const std::wstring aside = SetAsideFileName(destination);
    if (entry.oldAttributes == INVALID_FILE_ATTRIBUTES) {
        // There was no file: one that is there now without its staged file came from the replacement.
        if (!Exists(staged) && Exists(destination)) {
            if (!Delete(destination)) {
                throw Failure::FromLastError(destination);
            }
            LogLine(L"Removed the new " + destination + L", which did not exist before");
        }
    } else if (Exists(aside)) {
        // The destination still holds the old bytes when its own replacement never happened (or
        // brought the same bytes): then only the second name goes. Otherwise the old file goes back
        // over the new one.
        if (!SameContent(aside, destination)) {
            Rename(aside, destination, destination);
            LogLine(L"Put back the old " + destination);
        }
        DeleteNowOrAtRestart(aside);
        SetFileAttributesA(ToAnsi(destination).c_str(), entry.oldAttributes);
    }
    Delete(staged);
}

// Puts every destination back, the last replaced first.
void UndoAll(const std::vector<FileReplacement::Entry>& entries) {
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        Undo(*entry);
    }
}

// Every destination holds its new file: only what the replacement kept beside them goes.
void RemoveAllLeftovers(const std::vector<FileReplacement::Entry>& entries) noexcept {
    for (const FileReplacement::Entry& entry : entries) {
        RemoveLeftovers(entry.destination);
    }
}

std::string JournalLine(const FileReplacement::Entry& entry) {
    char attributes[16];
    wsprintfA(attributes, "%08lX", static_cast<unsigned long>(entry.oldAttributes));
    return std::string(attributes) + "\t" + ToAnsi(entry.destination);
}

}  // namespace

std::wstring StagedFileName(const std::wstring& destination) { return destination + L".BrambleUpd-new"; }
std::wstring SetAsideFileName(const std::wstring& destination) { return destination + L".BrambleUpd-old"; }

FileReplacement::FileReplacement(std::wstring journalPath) : journal_(std::move(journalPath)) {}

FileReplacement::~FileReplacement() {
    if (!finished_) {
        RemoveStaged();
    }
}

void FileReplacement::Stage(const std::wstring& destination, std::span<const std::byte> content,
                            const std::function<void(const std::wstring& written)>& check) {
    Entry entry{destination, Attributes(destination)};
    if (entry.oldAttributes != INVALID_FILE_ATTRIBUTES) {
        if ((entry.oldAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw Failure::FromWin32(ERROR_ACCESS_DENIED, destination);
        }
        CheckReplaceable(destination);
    }
    // A second name left over from an earlier run must not be taken for this run's old file.
    const std::wstring aside = SetAsideFileName(destination);
    if (Exists(aside) && !Delete(aside)) {
        throw Failure::FromLastError(aside);
    }
    const std::wstring staged = StagedFileName(destination);
    entries_.push_back(entry);  // from here on, the staged file is removed if anything fails
    WriteWhole(staged, content.data(), content.size(), destination);
    if (check) {
        check(staged);
    }
    LogLine(L"Written and flushed beside " + destination + L": " + DecimalText(content.size()) + L" bytes" +
            (entry.oldAttributes == INVALID_FILE_ATTRIBUTES ? L" (a new file)" : L" (replaces the old one)"));
}

void FileReplacement::Commit() {
    WriteJournal(kReplacing);
    size_t replaced = 0;
    try {
        for (const Entry& entry : entries_) {
            const std::wstring& destination = entry.destination;
            if (entry.oldAttributes != INVALID_FILE_ATTRIBUTES) {
                // The old file keeps a second name until the replacement is final, so that the
                // destination itself never goes missing.
                // Checked again now: a second name of a file someone holds could not be removed again.
                CheckReplaceable(destination);
                const std::wstring aside = SetAsideFileName(destination);
                if (!CreateHardLinkA(ToAnsi(aside).c_str(), ToAnsi(destination).c_str(), nullptr) &&
                    !CopyFileA(ToAnsi(destination).c_str(), ToAnsi(aside).c_str(), FALSE)) {
                    throw Failure::FromLastError(destination);
                }
                // A read-only file refuses to be replaced.
                SetFileAttributesA(ToAnsi(destination).c_str(), FILE_ATTRIBUTE_NORMAL);
            }
            Rename(StagedFileName(destination), destination, destination);
            LogLine(L"Replaced " + destination);
            ++replaced;
            if (afterEachReplacement && !afterEachReplacement(replaced)) {
                finished_ = true;  // cut off: everything stays as it is, for the next run to sort out
                return;
            }
        }
    } catch (...) {
        LogLine(L"Undoing the " + DecimalText(replaced) + L" replacements made so far");
        UndoAll(entries_);  // a failure here keeps the journal for the next run
        finished_ = true;
        Delete(journal_);
        throw;
    }
    finished_ = true;
    WriteJournal(kCommitted);
    RemoveAllLeftovers(entries_);
    Delete(journal_);
}

void FileReplacement::RemoveStaged() noexcept {
    for (const Entry& entry : entries_) {
        Delete(StagedFileName(entry.destination));
    }
}

void FileReplacement::WriteJournal(const wchar_t* state) const {
    // Written beside itself and renamed over the old one: the journal is always whole.
    std::string text = std::string(kJournalHeader) + "\r\n" + ToAnsi(state) + "\r\n";
    for (const Entry& entry : entries_) {
        text += JournalLine(entry) + "\r\n";
    }
    const std::wstring next = journal_ + L".next";
    WriteWhole(next, text.data(), text.size(), journal_);
    Rename(next, journal_, journal_);
}

void RecoverReplacement(const std::wstring& journalPath) {
    Delete(journalPath + L".next");
    if (!Exists(journalPath)) {
        return;
    }
    const std::string text = ReadWhole(journalPath);
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (lines.size() < 2 || lines[0] != kJournalHeader) {
        throw Failure::FromWin32(ERROR_INVALID_DATA, journalPath);
    }
    std::vector<FileReplacement::Entry> entries;
    for (size_t i = 2; i < lines.size(); ++i) {
        const size_t tab = lines[i].find('\t');
        if (tab != 8) {
            throw Failure::FromWin32(ERROR_INVALID_DATA, journalPath);
        }
        DWORD attributes = 0;
        for (const char digit : lines[i].substr(0, tab)) {
            const char* const digits = "0123456789ABCDEF";
            const char* const at = std::char_traits<char>::find(digits, 16, digit);
            if (at == nullptr) {
                throw Failure::FromWin32(ERROR_INVALID_DATA, journalPath);
            }
            attributes = attributes * 16 + static_cast<DWORD>(at - digits);
        }
        entries.push_back({FromAnsi(lines[i].substr(tab + 1)), attributes});
    }
    LogLine(L"A write-out of an earlier run was cut off (" + journalPath + L", " + FromAnsi(lines[1]) + L"): " +
            (FromAnsi(lines[1]) == kCommitted ? L"finishing it" : L"undoing it"));
    if (FromAnsi(lines[1]) == kCommitted) {
        RemoveAllLeftovers(entries);
    } else {
        UndoAll(entries);
    }
    if (!Delete(journalPath)) {
        throw Failure::FromLastError(journalPath);
    }
}

void RemoveLeftovers(const std::wstring& destination) noexcept {
    Delete(StagedFileName(destination));
    DeleteNowOrAtRestart(SetAsideFileName(destination));
}
