/*
 * Writes the files embedded in the package to their destinations as one all-or-nothing
 * replacement, and finishes or undoes a write-out that was cut off. Each entry number in the
 * package's range is read as a "kind,file" string and its kind mapped to a root folder. Its
 * content is then staged through a FileReplacement journalled beside the installation, and each
 * staged file is checked against the entry's recorded SHA-256 digest. The package version file is
 * held back and staged last, then everything is committed at once.
 */
#include "app/Payload.h"

#include <optional>
#include <vector>

#include "app/FileReplacement.h"
#include "app/PayloadResources.h"
#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "support/RunLog.h"
#include "support/Sha256.h"
#include "support/TessCommon.h"

// Compares `kind` exactly with each known name, so callers pass it lowercased. An unknown kind
// gives an empty string, which ReadEntry turns into "no destination".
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
    // Callers append the file name directly to what is returned here, so each root folder is
    // expected to end in a separator.
    return {};
}

namespace {

// One entry of the package, with the file it writes ("" when it has no destination).
struct PayloadEntry {
    int16_t number;
    std::wstring kind;
    std::wstring fileName;
    std::wstring destination;
};

PayloadEntry ReadEntry(HMODULE module, int16_t number, const std::wstring& sAppFolder, const PayloadFolders& folders) {
    const std::wstring entry = LoadPayloadString(module, number);
    const std::vector<std::wstring> pieces = SplitText(entry, L',');
    // An entry needs at least a kind and a file name; any further pieces are ignored. For example,
    // "App,packver.dat" gives kind "app" and file "packver.dat".
    if (pieces.size() < 2) {
        throw Failure(Failure::kSubscriptOutOfRange, L"Subscript out of range\r\nPayload entry " + DecimalText(number) +
                                                         L" names no file: \"" + entry + L"\"");
    }
    const std::wstring kind = LowerCase(pieces[0]);
    const std::wstring folder = DestinationFolder(kind, sAppFolder, folders);
    // The file name keeps its case as written; only the kind is lowercased.
    return {number, kind, pieces[1], folder.empty() ? std::wstring() : folder + pieces[1]};
}

// The package's own version file goes last: until it is in place, the installation still reads
// as the old version.
bool IsPackageVersionFile(const PayloadEntry& entry) {
    return entry.kind == L"app" && LowerCase(entry.fileName) == L"packver.dat";
}

// Checks a written file against the digest the build recorded for its entry: a damaged download
// or a changed resource is found out before anything is replaced.
std::function<void(const std::wstring&)> DigestCheck(const FileHasher& hasher, HMODULE module,
                                                     const PayloadEntry& entry) {
    // The expected digest is loaded once, when the check is built. The hasher is held by
    // reference, so it must outlive every Stage call that runs the check.
    return [&hasher, expected = LoadPayloadDigest(module, entry.number), entry](const std::wstring& written) {
        if (hasher.Sha256(written) != expected) {
            throw Failure::FromWin32(ERROR_INVALID_DATA, L"Payload entry " + DecimalText(entry.number) + L" (" +
                                                             entry.fileName +
                                                             L") does not match the package's digest: the package is "
                                                             L"damaged\r\n" +
                                                             entry.destination);
        }
        LogLine(L"Checked against the package's digest: " + entry.destination);
    };
}

}  // namespace

std::wstring WriteOutJournal(const std::wstring& sAppFolder) { return sAppFolder + L"BrambleUpd.journal"; }

void WritePayload(HMODULE module, const std::wstring& sAppFolder, const PayloadFolders& folders,
                  const std::function<bool(size_t replaced)>& afterEachReplacement) {
    const FileHasher hasher;
    FileReplacement replacement(WriteOutJournal(sAppFolder));
    replacement.afterEachReplacement = afterEachReplacement;
    std::optional<PayloadEntry> packageVersion;
    // Every number in the range must name an entry; a missing string or content resource raises a
    // Failure and ends the write-out.
    for (int16_t number = kFirstPayloadEntry; number <= kLastPayloadEntry; ++number) {
        // Loaded for every entry, also one that is skipped: a missing resource is a broken package.
        const auto content = LoadPayloadContent(module, number);
        const PayloadEntry entry = ReadEntry(module, number, sAppFolder, folders);
        LogLine(L"Entry " + DecimalText(number) + L" (" + entry.kind + L"," + entry.fileName + L"): " +
                (entry.destination.empty() ? L"no destination, skipped" : entry.destination));
        if (entry.destination.empty()) {
            continue;
        }
        if (IsPackageVersionFile(entry)) {
            // If more than one entry is the version file, only the last one found is staged.
            packageVersion = entry;
            continue;
        }
        replacement.Stage(entry.destination, content, DigestCheck(hasher, module, entry));
    }
    if (packageVersion) {
        // The content is loaded again because the copy read in the loop went out of scope with its
        // iteration.
        replacement.Stage(packageVersion->destination, LoadPayloadContent(module, packageVersion->number),
                          DigestCheck(hasher, module, *packageVersion));
    }
    // On failure, Commit restores every destination before raising. If a Stage call threw instead,
    // the destructor removes whatever had been staged.
    replacement.Commit();
    LogLine(L"Every entry written");
}

void RecoverWriteOut(HMODULE module, const std::wstring& sAppFolder, const PayloadFolders& folders) {
    // Runs first: leftovers may only be cleared once no journal names a destination. If recovery
    // raises, the journal is kept and no leftovers are removed.
    RecoverReplacement(WriteOutJournal(sAppFolder));
    for (int16_t number = kFirstPayloadEntry; number <= kLastPayloadEntry; ++number) {
        // Only a Failure from reading an entry is swallowed here; any other exception still
        // propagates.
        try {
            const PayloadEntry entry = ReadEntry(module, number, sAppFolder, folders);
            if (!entry.destination.empty()) {
                RemoveLeftovers(entry.destination);
            }
        } catch (const Failure&) {
            // A broken entry is reported by the write-out itself.
        }
    }
}

void RecoverWriteOut(const std::wstring& sAppFolder) {
    // The running executable's own module is the one whose resources hold the package.
    RecoverWriteOut(GetModuleHandleA(nullptr), sAppFolder, PayloadFolders{GetSystemFolder(), GetWindowsFolder()});
}

void WritePayload(const std::wstring& sAppFolder) {
    WritePayload(GetModuleHandleA(nullptr), sAppFolder, PayloadFolders{GetSystemFolder(), GetWindowsFolder()});
}
