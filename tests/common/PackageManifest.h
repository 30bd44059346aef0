#pragma once
// The entries of the payload package as the tests know them: from the manifest and the payload
// folder of the build.
#include <cstdint>
#include <string>
#include <vector>

// One entry of the package.
struct PayloadEntry {
    int16_t number;
    std::wstring kind;    // the destination kind as written, such as "app" (see app/Payload.h)
    std::wstring name;    // the file name
    std::string content;  // the release file's bytes; empty when only the manifest was read

    // The entry's string in the package: "kind,file name".
    std::wstring Text() const { return kind + L"," + name; }
};

// Entry lines of the manifest: "<number> <kind>,<file name>"; blank and # lines are skipped. A
// line that is neither is a test failure. The contents are left empty.
std::vector<PayloadEntry> ReadManifest(const std::wstring& path);

// The manifest's entries of this build, in number order, with the release files of its payload
// folder.
const std::vector<PayloadEntry>& Release();
// The entry that writes `name`; a test failure when there is none.
const PayloadEntry& ReleaseFile(const std::wstring& name);
