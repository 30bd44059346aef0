#include "tests/common/SampleInstallation.h"

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include "app/Payload.h"
#include "support/AnsiText.h"
#include "support/CRegistry.h"
#include "support/Handles.h"
#include "support/TessCommon.h"
#include "tests/common/ProcessFixture.h"

namespace {

const std::wstring kAppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Bramble.exe";
const std::wstring kProgramFiles = L"Program Files (x86)";

// The folder an entry goes to; "" for a kind the write-out skips.
std::wstring DestinationFolderOf(const PayloadEntry& entry, const std::wstring& installation) {
    return DestinationFolder(LowerCase(entry.kind), installation,
                             PayloadFolders{GetSystemFolder(), GetWindowsFolder()});
}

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

std::string OldContent(const PayloadEntry& entry) {
    if (entry.name == L"Bramble.exe") {
        return ReadFileBytes(OnDriveZ(BRAMBLEUPD_SAMPLE_INSTALLED_BRAMBLE));
    }
    if (entry.name == L"BmSvr.exe") {
        // The server of the old release must run, so it is the sample server with some bytes after
        // its image, which the loader does not look at.
        return entry.content + "old release";
    }
    return "old " + ToAnsi(entry.name) + " of release 2.1.1";
}

SampleInstallation::SampleInstallation(const SampleInstallationOptions& options)
    : root_(options.root.empty() ? temp_.Path() : options.root), folder_(root_ + kProgramFiles + L"\\Bramble Suite\\") {
    CreateDirectoryA(ToAnsi(root_ + kProgramFiles).c_str(), nullptr);
    CreateDirectoryA(ToAnsi(folder_).c_str(), nullptr);
    if (options.oldFiles) {
        for (const PayloadEntry& entry : Release()) {
            if (entry.name != L"PackVer.dat") {
                WriteFileBytes(Destination(entry), OldContent(entry));
            }
        }
    } else {
        // An installation has its program, whatever else it holds.
        WriteFileBytes(File(L"Bramble.exe"), "old Bramble.exe");
    }
    Register();
}

SampleInstallation::~SampleInstallation() {
    Unregister();
    EndProcessesIn(folder_);
    for (const PayloadEntry& entry : Release()) {
        const std::wstring folder = DestinationFolderOf(entry, folder_);
        if (!folder.empty() && folder != folder_) {
            RemoveTree(folder + entry.name);
        }
    }
    // The throwaway folder goes by itself; a given root keeps only what was there before.
    RemoveTree(root_ + kProgramFiles);
}

std::wstring SampleInstallation::Destination(const PayloadEntry& entry) const {
    return DestinationFolderOf(entry, folder_) + entry.name;
}

void SampleInstallation::Register(const std::wstring& value) const {
    EXPECT_EQ(CRegistry().WriteString(kHKeyLocalMachine, kAppPathsKey, L"", value), 0);
}

void SampleInstallation::Unregister() const { CRegistry().DeleteRegNodes(kHKeyLocalMachine, kAppPathsKey); }
