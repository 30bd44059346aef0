#include "tests/e2e/EndToEnd.h"

#include <gtest/gtest.h>

#include <fstream>

// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include "support/AnsiText.h"
#include "support/CRegistry.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "support/TessCommon.h"
#include "tests/common/PackageManifest.h"

namespace {

std::wstring Unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return FromAnsi(out);
}

}  // namespace

std::vector<RecordedBox> ReadBoxes(const std::wstring& path) {
    std::vector<RecordedBox> boxes;
    std::ifstream in(ToAnsi(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find('\t');
        const size_t second = line.find('\t', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            ADD_FAILURE() << "box line not understood: " << line;
            continue;
        }
        boxes.push_back({Unescaped(line.substr(second + 1)), Unescaped(line.substr(0, first)),
                         static_cast<uint32_t>(std::stoul(line.substr(first + 1, second - first - 1)))});
    }
    return boxes;
}

// --- the package's files -------------------------------------------------------------------------

namespace {

std::vector<PayloadFile> ReleaseFiles() {
    std::vector<PayloadFile> files;
    for (const ManifestEntry& entry : ReadManifest(OnDriveZ(BRAMBLEUPD_PAYLOAD_MANIFEST))) {
        files.push_back({entry.number, entry.text.substr(0, entry.text.find(L',')), entry.fileName,
                         ReadFileBytes(OnDriveZ(BRAMBLEUPD_PAYLOAD_DIR) + L"\\" + entry.fileName)});
    }
    return files;
}

}  // namespace

const std::vector<PayloadFile>& Release() {
    static const std::vector<PayloadFile> files = ReleaseFiles();
    return files;
}

const PayloadFile& ReleaseFile(const std::wstring& name) {
    for (const PayloadFile& file : Release()) {
        if (file.name == name) {
            return file;
        }
    }
    ADD_FAILURE() << "the package has no " << ToAnsi(name);
    static const PayloadFile none{0, L"", name, ""};
    return none;
}

std::string OldContent(const PayloadFile& file) {
    if (file.name == L"Bramble.exe") {
        return ReadFileBytes(OnDriveZ(BRAMBLEUPD_SAMPLE_INSTALLED_BRAMBLE));
    }
    if (file.name == L"BmSvr.exe") {
        // The server of the old release must run, so it is the sample server with some bytes after
        // its image, which the loader does not look at.
        return file.content + "old release";
    }
    return "old " + ToAnsi(file.name) + " of release 2.1.1";
}

// --- a sample installation -----------------------------------------------------------------------

namespace {

const std::wstring kAppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Bramble.exe";
const std::wstring kProgramFiles = L"Program Files (x86)";

// Ends every process whose program lies in `folder` (such as the Bramble a silent run starts).
void EndProcessesIn(const std::wstring& folder) {
    const UniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    const std::wstring prefix = LowerCase(folder);
    for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
        const UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        char image[MAX_PATH];
        DWORD length = MAX_PATH;
        if (process && QueryFullProcessImageNameA(process.Get(), 0, image, &length) &&
            LowerCase(FromAnsi(std::string_view(image, length))).starts_with(prefix)) {
            EndProcessById(entry.th32ProcessID);
        }
    }
}

}  // namespace

Installation::Installation() : Installation(std::wstring()) {}

Installation::Installation(const std::wstring& root)
    : root_(root.empty() ? temp_.Path() : root), folder_(root_ + kProgramFiles + L"\\Bramble Suite\\") {
    CreateDirectoryA(ToAnsi(root_ + kProgramFiles).c_str(), nullptr);
    CreateDirectoryA(ToAnsi(folder_).c_str(), nullptr);
    for (const PayloadFile& file : Release()) {
        if (file.name != L"PackVer.dat") {
            WriteFileBytes(Destination(file), OldContent(file));
        }
    }
    RegisterAs(File(L"Bramble.exe"));
}

Installation::~Installation() {
    CRegistry().DeleteRegNodes(kHKeyLocalMachine, kAppPathsKey);
    EndProcessesIn(folder_);
    for (const PayloadFile& file : Release()) {
        if (file.kind != L"app") {
            RemoveTree(Destination(file));
        }
    }
    // The throwaway folder goes by itself; a given root keeps only what was there before.
    RemoveTree(root_ + kProgramFiles);
}

std::wstring Installation::Destination(const PayloadFile& file) const {
    const std::wstring folder = file.kind == L"sys"   ? GetSystemFolder()
                                : file.kind == L"win" ? GetWindowsFolder()
                                                      : folder_;
    return folder + file.name;
}

void Installation::RegisterAs(const std::wstring& path) const {
    EXPECT_EQ(CRegistry().WriteString(kHKeyLocalMachine, kAppPathsKey, L"", path), 0);
}

std::vector<std::wstring> FolderEntries(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAA entry{};
    const HANDLE search = FindFirstFileA(ToAnsi(folder + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = FromAnsi(entry.cFileName);
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

Server::Server(const Installation& installation) : process_(installation.Folder(), L"BmSvr.exe", L"") {
    EXPECT_EQ(process_.WaitForWindows(1).size(), 1u) << "the sample server shows no window";
}

// --- running the package -------------------------------------------------------------------------

RunOutcome RunPackage(const std::wstring& arguments, bool clickUpdate, const std::wstring& executable) {
    TempFolder work;
    const std::wstring boxFile = work.File(L"boxes.txt");
    RunOutcome outcome;
    const std::wstring program =
        executable.empty() ? OnDriveZ(BRAMBLEUPD_EXE_DIR) + L"\\" BRAMBLEUPD_EXE_NAME : executable;
    FixtureProcess package(L"", program, arguments);
    FixtureProcess clicker(L"box_clicker.exe", std::to_wstring(package.Id()) + L" \"" + boxFile + L"\"" +
                                                   (clickUpdate ? L" --click-update" : L"") + L" --limit " +
                                                   std::to_wstring(kRunLimitMs));
    if (!package.WaitForExit(kRunLimitMs + 5000)) {
        ADD_FAILURE() << "BrambleUpd did not end in time; ended by the test";
        return outcome;
    }
    EXPECT_TRUE(clicker.WaitForExit(10000));
    EXPECT_EQ(clicker.ExitCode(), 0u) << "box_clicker did not see the run through";
    outcome.exitCode = package.ExitCode();
    outcome.boxes = ReadBoxes(boxFile);
    return outcome;
}

bool WaitForFile(const std::wstring& path, DWORD milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (GetFileAttributesA(ToAnsi(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(50);
    }
    return true;
}

// --- what a run wrote ----------------------------------------------------------------------------

void ExpectNew(const Installation& installation, const PayloadFile& file) {
    EXPECT_TRUE(ReadFileBytes(installation.Destination(file)) == file.content)
        << file.number << " " << ToAnsi(file.name) << " is not the release's file";
}

void ExpectOld(const Installation& installation, const PayloadFile& file) {
    if (file.name == L"PackVer.dat") {
        EXPECT_EQ(GetFileAttributesA(ToAnsi(installation.Destination(file)).c_str()), INVALID_FILE_ATTRIBUTES);
        return;
    }
    EXPECT_TRUE(ReadFileBytes(installation.Destination(file)) == OldContent(file))
        << file.number << " " << ToAnsi(file.name) << " was changed";
}

void ExpectWrittenBefore(const Installation& installation, int number) {
    ASSERT_EQ(Release().size(), 15u);
    for (const PayloadFile& file : Release()) {
        if (file.number < number) {
            ExpectNew(installation, file);
        } else {
            ExpectOld(installation, file);
        }
    }
}

bool BrambleStarted(const Installation& installation, DWORD milliseconds) {
    return WaitForFile(installation.File(L"Bramble.started"), milliseconds);
}
