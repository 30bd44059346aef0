#include "app/Payload.h"

#include <vector>

#include "app/PayloadResources.h"
#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "support/TessCommon.h"

namespace {

// Writes the whole content into a new temporary file beside `path` and returns its name.
std::wstring WriteTemporaryFile(const std::wstring& path, const void* data, size_t size) {
    const std::wstring folder = path.substr(0, path.rfind(L'\\') + 1);
    char temporary[MAX_PATH];
    if (GetTempFileNameA(ToAnsi(folder).c_str(), "bup", 0, temporary) == 0) {
        throw Failure::FromLastError(path);
    }
    const std::wstring temporaryPath = FromAnsi(temporary);
    try {
        const UniqueFile file(
            CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            throw Failure::FromLastError(path);
        }
        const auto* bytes = static_cast<const char*>(data);
        size_t left = size;
        while (left > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file.Get(), bytes, chunk, &written, nullptr)) {
                throw Failure::FromLastError(path);
            }
            bytes += written;
            left -= written;
        }
        if (!FlushFileBuffers(file.Get())) {
            throw Failure::FromLastError(path);
        }
    } catch (...) {
        KillFile(temporaryPath, kTrue);
        throw;
    }
    return temporaryPath;
}

}  // namespace

std::wstring DestinationFolder(const std::wstring& kind, const std::wstring& sAppFolder,
                               const PayloadFolders& folders) {
    for (const DestinationKind& known : kDestinationKinds) {
        if (known.name != kind) {
            continue;
        }
        switch (known.root) {
            case DestinationRoot::kInstallation:
                return sAppFolder;
            case DestinationRoot::kSystem:
                return folders.system;
            case DestinationRoot::kWindows:
                return folders.windows;
        }
    }
    return {};
}

void ReplaceFileContent(const std::wstring& path, const void* data, size_t size) {
    // The old file stays whole until the new content is completely on disk; the rename that
    // replaces it is a single step. A file held open by a running program refuses the rename.
    const std::wstring temporaryPath = WriteTemporaryFile(path, data, size);
    const std::string ansiPath = ToAnsi(path);
    const DWORD attributes = GetFileAttributesA(ansiPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetFileAttributesA(ansiPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    if (!MoveFileExA(ToAnsi(temporaryPath).c_str(), ansiPath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        KillFile(temporaryPath, kTrue);
        throw Failure::FromWin32(error, path);
    }
}

void WritePayload(HMODULE module, const std::wstring& sAppFolder, const PayloadFolders& folders) {
    for (int16_t number = kFirstPayloadEntry; number <= kLastPayloadEntry; ++number) {
        // Loaded for every entry, also one that is skipped: a missing resource is a broken package.
        const auto content = LoadPayloadContent(module, number);
        const std::wstring entry = LoadPayloadString(module, number);
        const std::vector<std::wstring> pieces = SplitText(entry, L',');
        if (pieces.size() < 2) {
            throw Failure(Failure::kSubscriptOutOfRange, L"Subscript out of range\r\nPayload entry " +
                                                             std::to_wstring(number) + L" names no file: \"" + entry +
                                                             L"\"");
        }
        const std::wstring folder = DestinationFolder(LowerCase(pieces[0]), sAppFolder, folders);
        if (folder.empty()) {
            continue;
        }
        ReplaceFileContent(folder + pieces[1], content.data(), content.size());
    }
}

void WritePayload(const std::wstring& sAppFolder) {
    WritePayload(GetModuleHandleA(nullptr), sAppFolder, PayloadFolders{GetSystemFolder(), GetWindowsFolder()});
}
