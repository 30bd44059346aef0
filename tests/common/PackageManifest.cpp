/*
 * Parses the manifest into PayloadEntry values. Release reads this build's manifest once, fills
 * each entry's bytes from the payload folder and keeps the result for every later call.
 * ReleaseFile searches that list by exact name. Problems are recorded with ADD_FAILURE and the
 * parse goes on.
 */
#include "tests/common/PackageManifest.h"

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "support/AnsiText.h"
#include "tests/common/TestSupport.h"

std::vector<PayloadEntry> ReadManifest(const std::wstring& path) {
    std::vector<PayloadEntry> entries;
    std::ifstream in(ToAnsi(path), std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read the manifest " << ToAnsi(path);
        return entries;
    }
    std::string line;
    // Captures the number, the kind up to the first comma, and everything after that comma minus
    // trailing blanks and "\r". For example "7 app,main.dll\r" gives 7, "app" and "main.dll".
    const std::regex entryLine(R"(^\s*([0-9]+)[ \t]+([^,]*),(.*?)\s*$)");
    while (std::getline(in, line)) {
        std::smatch match;
        // Skips lines of only spaces, tabs and "\r", and lines whose first non-blank character is
        // '#'.
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') {
            continue;
        }
        if (!std::regex_match(line, match, entryLine)) {
            ADD_FAILURE() << "manifest line not understood: " << line;
            continue;
        }
        entries.push_back(
            {static_cast<int16_t>(std::stoi(match[1])), FromAnsi(match[2].str()), FromAnsi(match[3].str()), ""});
    }
    return entries;
}

namespace {

std::vector<PayloadEntry> ReleaseEntries() {
    std::vector<PayloadEntry> entries = ReadManifest(OnDriveZ(BRAMBLEUPD_PAYLOAD_MANIFEST));
    for (PayloadEntry& entry : entries) {
        entry.content = ReadFileBytes(OnDriveZ(BRAMBLEUPD_PAYLOAD_DIR) + L"\\" + entry.name);
    }
    return entries;
}

}  // namespace

const std::vector<PayloadEntry>& Release() {
    // A function-local static is built on the first call only, so the files are read once per test
    // run.
    static const std::vector<PayloadEntry> entries = ReleaseEntries();
    return entries;
}

const PayloadEntry& ReleaseFile(const std::wstring& name) {
    for (const PayloadEntry& entry : Release()) {
        if (entry.name == name) {
            return entry;
        }
    }
    ADD_FAILURE() << "the package has no " << ToAnsi(name);
    // When no entry matches, callers get this placeholder with number 0 and no content, so they
    // can go on after the recorded failure.
    static const PayloadEntry none{0, L"", name, ""};
    return none;
}
