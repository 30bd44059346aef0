#pragma once
// Replacing a set of files all or nothing. Every new file is first written whole and flushed
// beside its destination (same folder, so the final step is a rename on the same volume); only
// then are the destinations replaced, one rename each, in the order they were staged. If anything
// fails, every destination already replaced gets its old file back, attributes included, and every
// file of the replacement is removed. A journal kept beside the installation while destinations
// are being replaced lets the next run finish or undo a replacement that was cut off (power loss,
// the process killed). No destination is ever missing or half-written on disk: an old file stays
// reachable under a second name (a hard link, or a copy where the volume has none) until its
// replacement is final.
//
//   FileReplacement replacement(folder + L"BrambleUpd.journal");
//   replacement.Stage(folder + L"Bramble.exe", bytes);   // written and flushed, nothing replaced
//   replacement.Commit();                               // all replaced, or all as before
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <windows.h>

// Names of the files a replacement keeps beside a destination while it runs.
std::wstring StagedFileName(const std::wstring& destination);    // the new content
std::wstring SetAsideFileName(const std::wstring& destination);  // the old file, until final

class FileReplacement {
public:
    explicit FileReplacement(std::wstring journalPath);
    // Whatever was staged and not committed is removed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Writes `content` beside `destination` and flushes it; the destination is not touched. A
    // destination that is a folder, or that cannot be replaced, raises a Failure naming it.
    // `check`, when given, is handed the written file's path and raises a Failure when its bytes
    // are not what they must be (the file is then removed with the others).
    void Stage(const std::wstring& destination, std::span<const std::byte> content,
               const std::function<void(const std::wstring& written)>& check = {});

    // Replaces every staged destination in staging order, then removes the old files (one that
    // cannot be removed yet, such as a program still running, goes at the next restart). On a
    // failure every destination is put back as it was and the failure is raised.
    void Commit();

    // Called after each destination replaced (1, 2, ...): returning false stops the replacement
    // on the spot, as if the process had been killed there, journal and all. For tests.
    std::function<bool(size_t replaced)> afterEachReplacement;

    // One destination of the plan.
    struct Entry {
        std::wstring destination;
        DWORD oldAttributes = INVALID_FILE_ATTRIBUTES;  // INVALID_FILE_ATTRIBUTES: there was no old file
    };

private:
    void WriteJournal(const wchar_t* state) const;
    void RemoveStaged() noexcept;

    std::wstring journal_;
    std::vector<Entry> entries_;
    bool finished_ = false;
};

// Finishes or undoes a replacement that the journal at `journalPath` says was cut off, and removes
// the journal; nothing happens when there is none. A replacement that cannot be undone raises a
// Failure and keeps its journal for the next attempt.
void RecoverReplacement(const std::wstring& journalPath);

// Removes what a replacement of `destination` may have left behind (its staged and set-aside
// files). Only for use when no journal names the destination.
void RemoveLeftovers(const std::wstring& destination) noexcept;
