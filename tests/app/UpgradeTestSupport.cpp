#include "tests/app/UpgradeTestSupport.h"

#include "app/Payload.h"
#include "app/PayloadResources.h"
#include "support/AnsiText.h"
#include "support/CRegistry.h"
#include "support/TessCommon.h"

namespace {

const std::wstring kAppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Bramble.exe";

}  // namespace

std::vector<PackageEntry> CarriedPackage() {
    std::vector<PackageEntry> entries;
    const HMODULE self = GetModuleHandleA(nullptr);
    for (int16_t number = kFirstPayloadEntry; number <= kLastPayloadEntry; ++number) {
        const std::wstring text = LoadPayloadString(self, number);
        const size_t comma = text.find(L',');
        const auto content = LoadPayloadContent(self, number);
        entries.push_back({number, text.substr(0, comma), text.substr(comma + 1),
                           std::string(reinterpret_cast<const char*>(content.data()), content.size())});
    }
    return entries;
}

SampleInstallation::SampleInstallation() : folder_(temp_.File(L"Program Files\\Bramble Suite\\")) {
    CreateDirectoryA(ToAnsi(temp_.File(L"Program Files")).c_str(), nullptr);
    CreateDirectoryA(ToAnsi(folder_).c_str(), nullptr);
    // An installation has its program; the version comes from PackVer.dat or from the program.
    WriteFileBytes(File(L"Bramble.exe"), "old Bramble.exe");
}

SampleInstallation::~SampleInstallation() {
    Unregister();
    for (const PackageEntry& entry : CarriedPackage()) {
        if (entry.kind != L"app") {
            RemoveTree(Destination(entry));
        }
    }
}

void SampleInstallation::Register(const std::wstring& value) {
    CRegistry().WriteString(kHKeyLocalMachine, kAppPathsKey, L"", value);
}

void SampleInstallation::Unregister() { CRegistry().DeleteRegNodes(kHKeyLocalMachine, kAppPathsKey); }

std::wstring SampleInstallation::Destination(const PackageEntry& entry) const {
    return DestinationFolder(LowerCase(entry.kind), folder_, PayloadFolders{GetSystemFolder(), GetWindowsFolder()}) +
           entry.name;
}
