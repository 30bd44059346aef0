#include "tests/common/PackageManifest.h"

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "support/AnsiText.h"
#include "tests/common/TestSupport.h"

std::vector<ManifestEntry> ReadManifest(const std::wstring& path) {
    std::vector<ManifestEntry> entries;
    std::ifstream in(ToAnsi(path), std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read the manifest " << ToAnsi(path);
        return entries;
    }
    std::string line;
    const std::regex entryLine(R"(^\s*([0-9]+)[ \t]+([^,]*,(.*?))\s*$)");
    while (std::getline(in, line)) {
        std::smatch match;
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') {
            continue;
        }
        if (!std::regex_match(line, match, entryLine)) {
            ADD_FAILURE() << "manifest line not understood: " << line;
            continue;
        }
        entries.push_back(
            {static_cast<int16_t>(std::stoi(match[1])), FromAnsi(match[2].str()), FromAnsi(match[3].str())});
    }
    return entries;
}
