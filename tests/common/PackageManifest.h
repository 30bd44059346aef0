#pragma once
// The payload manifest and payload folder of a build, as the tests read them.
#include <cstdint>
#include <string>
#include <vector>

struct ManifestEntry {
    int16_t number;
    std::wstring text;  // "kind,file name"
    std::wstring fileName;
};

// Entry lines of the manifest: "<number> <kind>,<file name>"; blank and # lines are skipped. A
// line that is neither is a test failure.
std::vector<ManifestEntry> ReadManifest(const std::wstring& path);
