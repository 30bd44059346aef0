#pragma once
// A sample Bramble installation to upgrade, for the in-process and the end-to-end tests: the folder
// "Program Files (x86)\Bramble Suite\" (blanks in its path) under a throwaway folder or a given
// root, registered under App Paths as the release reads it. Everything the runs wrote (in the
// system and Windows folders too), the registration and the processes started from the folder go
// with it.
#include <string>

#include "tests/common/PackageManifest.h"
#include "tests/common/TestSupport.h"

struct SampleInstallationOptions {
    // The folder to install under, with its trailing backslash (such as a drive's root); "" for a
    // throwaway folder. A given root keeps only what was there before.
    std::wstring root;
    // An installed release 2.1.1: an old file at every destination of the package but PackVer.dat
    // (so the version comes from Bramble.exe, 2.1.0.1). Otherwise the folder starts empty.
    bool oldFiles = false;
};

class SampleInstallation {
public:
    explicit SampleInstallation(const SampleInstallationOptions& options = {});
    ~SampleInstallation();
    SampleInstallation(const SampleInstallation&) = delete;
    SampleInstallation& operator=(const SampleInstallation&) = delete;

    // The installation folder, with its trailing backslash.
    const std::wstring& Folder() const { return folder_; }
    std::wstring File(const std::wstring& name) const { return folder_ + name; }
    // Where an entry of the package goes.
    std::wstring Destination(const PayloadEntry& entry) const;
    // Registers `value` as the App Paths path of Bramble.exe (by default this folder's Bramble.exe,
    // as the installation starts).
    void Register(const std::wstring& value) const;
    void Register() const { Register(File(L"Bramble.exe")); }
    void Unregister() const;

private:
    TempFolder temp_;
    std::wstring root_;
    std::wstring folder_;
};

// The content a destination holds in an installation with old files.
std::string OldContent(const PayloadEntry& entry);
