/*
 * Implements the shared test helpers: collision-free names, polling with a deadline, gtest case
 * names, a throwaway temp folder, file reads and writes, folder listings and snapshots, tree
 * removal, and scoped replacements of the http/https open commands and of the message-box and
 * sleep seams. Paths travel as wide strings and go through ToAnsi at each call of an ANSI Windows
 * function. RecordingBrowser saves each registry command before overwriting it and writes the
 * saved ones back in its destructor; the recorders append to public vectors that a test reads
 * after the run.
 */
#include "tests/common/TestSupport.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "support/AnsiText.h"
#include "support/Handles.h"

std::wstring UniqueName(const std::wstring& stem) {
    static LONG counter = 0;
    // The interlocked counter keeps names apart between threads and within one tick; the process
    // id and tick count keep them apart from earlier runs, e.g. bramble-test-4120-3-912345.
    return stem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(InterlockedIncrement(&counter)) + L"-" + std::to_wstring(GetTickCount());
}

bool WaitUntil(const std::function<bool()>& done, DWORD milliseconds) {
    // done is asked before each deadline check, so it runs at least once even for 0 ms, and a
    // success on the last try still counts.
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        if (done()) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(20);
    }
}

std::string TestNameOf(std::string_view label) {
    std::string name;
    // gap marks skipped characters since the last kept one; an underscore goes only between kept
    // characters, so leading and trailing punctuation vanish: "help with silent!" gives
    // help_with_silent.
    bool gap = false;
    for (const char c : label) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (gap && !name.empty()) {
                name += '_';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

TempFolder::TempFolder() {
    char temp[MAX_PATH + 1];
    const DWORD length = GetTempPathA(MAX_PATH + 1, temp);
    // A result above MAX_PATH is the size that would be needed, not a length written, and is
    // refused like a failure.
    if (length == 0 || length > MAX_PATH) {
        throw std::runtime_error("GetTempPathA failed");
    }
    // The temp path already ends with a backslash, so the unique name follows it directly.
    path_ = FromAnsi(std::string_view(temp, length)) + UniqueName(L"bramble-test") + L"\\";
    if (!CreateDirectoryA(ToAnsi(path_).c_str(), nullptr)) {
        throw std::runtime_error("CreateDirectoryA failed");
    }
}

// The trailing backslash is cut off because RemoveTree adds its own separators as it descends.
TempFolder::~TempFolder() { RemoveTree(path_.substr(0, path_.size() - 1)); }

std::wstring TestBinFolder() {
    char buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    const std::wstring path = FromAnsi(std::string_view(buffer, length));
    // Everything up to and including the last backslash of the program's path.
    return path.substr(0, path.rfind(L'\\') + 1);
}

std::wstring OnDriveZ(const std::string& path) {
    std::wstring result = L"Z:" + FromAnsi(path);
    // e.g. /work/a/b becomes Z:\work\a\b.
    std::replace(result.begin(), result.end(), L'/', L'\\');
    return result;
}

std::vector<std::string> FolderSnapshot(const std::wstring& folder) {
    std::vector<std::string> files;
    for (const std::wstring& name : FolderEntries(folder)) {
        const std::string path = ToAnsi(folder + name);
        const DWORD attributes = GetFileAttributesA(path.c_str());
        // A subfolder gets its name with a trailing backslash and no content, so it is told from a
        // file without descending into it.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            files.push_back(ToAnsi(name) + "\\");
            continue;
        }
        const std::string content = ReadFileBytes(folder + name);
        uint64_t digest = 14695981039346656037ull;  // FNV-1a
        for (const unsigned char c : content) {
            // Each byte is XORed in and the result multiplied by the prime, wrapping modulo 2^64
            // as uint64_t does.
            digest = (digest ^ c) * 1099511628211ull;
        }
        files.push_back(
            ToAnsi(name) + " attributes " +
            std::to_string(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) +
            ", " + std::to_string(content.size()) + " bytes, digest " + std::to_string(digest));
    }
    return files;
}

std::vector<std::wstring> FolderEntries(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAA entry{};
    // A folder that cannot be searched gives an empty list; UniqueFind closes the search handle.
    const UniqueFind find(FindFirstFileA(ToAnsi(folder + L"*").c_str(), &entry));
    if (find) {
        do {
            const std::string name = entry.cFileName;
            if (name != "." && name != "..") {
                names.push_back(FromAnsi(name));
            }
        } while (FindNextFileA(find.Get(), &entry));
    }
    // Sorted so that listings compare equal whatever order the file system returns.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFileBytes(const std::wstring& path) {
    // Sharing writes too lets a file another process still holds open for writing be read.
    const UniqueFile file(CreateFileA(ToAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    if (!file) {
        throw std::runtime_error("cannot open " + ToAnsi(path));
    }
    std::string bytes;
    char chunk[65536];
    DWORD read = 0;
    // Reads 64 KiB at a time until ReadFile fails or returns zero bytes at the end of the file.
    while (ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0) {
        bytes.append(chunk, read);
    }
    return bytes;
}

std::wstring ReadUtf8File(const std::wstring& path) {
    const std::string bytes = ReadFileBytes(path);
    std::wstring text(bytes.size(), L'\0');
    // UTF-8 never needs more wide characters than it has bytes, so bytes.size() is enough; the
    // text is then cut to the count converted, 0 for an empty file.
    text.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                        text.data(), static_cast<int>(text.size()))));
    return text;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    const UniqueFile file(
        CreateFileA(ToAnsi(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        throw std::runtime_error("cannot write " + ToAnsi(path));
    }
}

void RemoveTree(const std::wstring& path) {
    const std::string ansi = ToAnsi(path);
    const DWORD attributes = GetFileAttributesA(ansi.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    // Clearing the attributes first lets a read-only file or folder be deleted.
    SetFileAttributesA(ansi.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileA(ansi.c_str());
        return;
    }
    // Children go depth-first before their folder, since RemoveDirectoryA removes only an empty
    // folder.
    for (const std::wstring& name : FolderEntries(path + L"\\")) {
        RemoveTree(path + L"\\" + name);
    }
    RemoveDirectoryA(ansi.c_str());
}

RecordingBrowser::RecordingBrowser(const std::wstring& outFile) {
    for (const char* protocol : {"http", "https"}) {
        const std::string key = std::string("Software\\Classes\\") + protocol + "\\shell\\open\\command";
        UniqueRegKey hkey;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, hkey.Put(),
                            nullptr) != ERROR_SUCCESS) {
            throw std::runtime_error("cannot open " + key);
        }
        char old[1024] = {};
        // One byte is held back so the text stays null-terminated when the value fills the buffer;
        // a missing value leaves it empty, and an empty string is restored.
        DWORD size = sizeof old - 1;
        RegQueryValueExA(hkey.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size);
        saved_.emplace_back(key, old);
        const std::string command =
            "\"" + ToAnsi(TestBinFolder()) + "record_args.exe\" \"" + ToAnsi(outFile) + "\" \"%1\"";
        RegSetValueExA(hkey.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>(command.size() + 1));
    }
}

RecordingBrowser::~RecordingBrowser() {
    for (const auto& [key, old] : saved_) {
        UniqueRegKey hkey;
        // A key that can no longer be opened is skipped.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, hkey.Put()) == ERROR_SUCCESS) {
            RegSetValueExA(hkey.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(old.c_str()),
                           static_cast<DWORD>(old.size() + 1));
        }
    }
}

BoxRecorder::BoxRecorder()
    : seam_([this](HWND, const std::wstring& text, const std::wstring& title, uint32_t icon) {
          boxes.push_back({text, title, icon});
      }) {}

SleepRecorder::SleepRecorder() : seam_([this](int32_t milliseconds) { sleeps.push_back(milliseconds); }) {}

void PrintTo(const RecordedBox& box, std::ostream* os) {
    *os << "{icon " << box.icon << ", title \"" << ToAnsi(box.title) << "\", text \"" << ToAnsi(box.text) << "\"}";
}
