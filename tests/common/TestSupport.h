#pragma once
// What the tests share: unique names, a throwaway folder, the folder of the test programs, paths of
// the build machine, folder listings, waiting for a condition, and recorders for the message-box
// and sleep seams.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <windows.h>

#include "support/Seams.h"

// How long a test waits at most for something that should happen: a window, a file, the end of a
// process. The machines are shared with other work, and what takes 0.2 s on a quiet one has taken
// over 10 s on a busy one. (A check that something does not happen may wait briefly: a slow
// machine cannot make it fail.)
constexpr DWORD kPatienceMs = 60000;

// Asks `done` again and again, with short pauses, until it holds or `milliseconds` have passed;
// its last answer.
bool WaitUntil(const std::function<bool()>& done, DWORD milliseconds = kPatienceMs);

// A name no other test uses, in this run or a run before it (whose leftovers may still be there):
// `stem`, this process's id, a count and the tick count.
std::wstring UniqueName(const std::wstring& stem);

// The name of a case of a parameterised test, made of its label: letters and digits kept, every
// other run of characters one underscore.
std::string TestNameOf(std::string_view label);
// The fourth argument of INSTANTIATE_TEST_SUITE_P for cases with a `label`, so that ctest lists
// ".../quoted_value" instead of ".../3".
struct NamedByLabel {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return TestNameOf(info.param.label);
    }
};

// A unique folder under %TEMP%, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with its trailing backslash.
    const std::wstring& Path() const { return path_; }
    std::wstring File(const std::wstring& name) const { return path_ + name; }

private:
    std::wstring path_;
};

// The folder of the running test program, with its trailing backslash: fixtures are built there.
std::wstring TestBinFolder();

// A path of the build machine ("/work/...") as Wine sees it: drive Z: is the root.
std::wstring OnDriveZ(const std::string& path);

// The names of the files and folders directly in `folder` (with its trailing backslash), sorted.
std::vector<std::wstring> FolderEntries(const std::wstring& folder);
// Every file directly in `folder` (with its trailing backslash), one line each: its name, the
// read-only, hidden and system attributes, its size and a digest of its content. Two equal
// snapshots mean the same files byte for byte, attributes included.
std::vector<std::string> FolderSnapshot(const std::wstring& folder);

std::string ReadFileBytes(const std::wstring& path);
// A UTF-8 text file (such as the run's log) as wide text.
std::wstring ReadUtf8File(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
// Removes a file or a folder tree; attributes are reset first. Missing paths are ignored.
void RemoveTree(const std::wstring& path);

// Points the http and https protocols of the prefix at the record_args fixture for the life of the
// object, so that a test can see which address the shell was asked to open: record_args writes it
// into `outFile`, which appears only once it is complete.
class RecordingBrowser {
public:
    explicit RecordingBrowser(const std::wstring& outFile);
    ~RecordingBrowser();
    RecordingBrowser(const RecordingBrowser&) = delete;
    RecordingBrowser& operator=(const RecordingBrowser&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

struct RecordedBox {
    std::wstring text;
    std::wstring title;
    uint32_t icon;
    bool operator==(const RecordedBox&) const = default;
};

// Records every message box instead of showing it.
class BoxRecorder {
public:
    BoxRecorder();
    std::vector<RecordedBox> boxes;

private:
    ScopedMessageBoxSeam seam_;
};

// Records every sleep instead of sleeping.
class SleepRecorder {
public:
    SleepRecorder();
    std::vector<int32_t> sleeps;

private:
    ScopedSleepSeam seam_;
};

// Prints a recorded box readably in assertion messages.
void PrintTo(const RecordedBox& box, std::ostream* os);
