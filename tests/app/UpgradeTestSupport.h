#pragma once
// A sample Bramble installation for the upgrade tests: a folder with blanks in its path, its App
// Paths registration, and the package entries this test program carries; everything the run wrote
// is removed again afterwards.
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

struct PackageEntry {
    int16_t number;
    std::wstring kind;
    std::wstring name;
    std::string content;
};

// The package this test program carries, as its resources say.
std::vector<PackageEntry> CarriedPackage();

class SampleInstallation {
public:
    SampleInstallation();
    ~SampleInstallation();

    // The installation folder, with its trailing backslash.
    const std::wstring& Folder() const { return folder_; }
    std::wstring File(const std::wstring& name) const { return folder_ + name; }
    // Registers `value` as the App Paths path of Bramble.exe (default: this folder's Bramble.exe).
    void Register(const std::wstring& value);
    void Register() { Register(File(L"Bramble.exe")); }
    void Unregister();

    // Where an entry of the package goes.
    std::wstring Destination(const PackageEntry& entry) const;

private:
    TempFolder temp_;
    std::wstring folder_;
};
