/*
 * Tests how a payload package is written out and the all-or-nothing file replacement underneath
 * it. Payload cases load resource-only fixture libraries as data files, write them into temporary
 * app, system and windows folders, and compare the files and folder listings. Replacement cases
 * build a folder with plain, read-only and hidden system files and stage new contents through
 * FileReplacement. They then commit, abandon the replacement, fail on a file held open, or cut it
 * off after a set count and recover from the journal. Snapshots taken before and after show
 * whether anything changed or was left behind.
 */
#include <gtest/gtest.h>

#include <span>

#include "app/FileReplacement.h"
#include "app/Payload.h"
#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "tests/common/TestSupport.h"

namespace {

// A package held by a resource-only library of the test build.
class FixturePackage {
public:
    // The library is loaded only as a data file and image resource, so none of its code runs. If
    // the load fails the handle is null, which the tests check through Get().
    explicit FixturePackage(const std::wstring& name)
        : module_(LoadLibraryExA(ToAnsi(TestBinFolder() + name).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    HMODULE Get() const { return module_.Get(); }

private:
    UniqueModule module_;
};

struct Folders {
    TempFolder app, system, windows;
    // Only the system and windows folders travel in PayloadFolders; WritePayload takes the app
    // folder as a separate argument.
    PayloadFolders Given() const { return {system.Path(), windows.Path()}; }
};

TEST(WritePayload, KindsAreLowerCasedButNotTrimmedAndTheNameEndsAtTheSecondComma) {
    FixturePackage package(L"payload_Oddities.dll");
    ASSERT_NE(package.Get(), nullptr);
    Folders folders;
    WritePayload(package.Get(), folders.app.Path(), folders.Given());

    EXPECT_EQ(ReadFileBytes(folders.system.File(L"upper.bin")), "upper-case kind");
    EXPECT_EQ(ReadFileBytes(folders.windows.File(L"Bramble Veil.scr")), "windows folder");
    // The name keeps only the text up to the next comma, so this entry lands as "two".
    EXPECT_EQ(ReadFileBytes(folders.app.File(L"two")), "two commas");
    EXPECT_EQ(ReadFileBytes(folders.app.File(L"Mixed Case Name.bin")), "mixed case");
    EXPECT_EQ(ReadFileBytes(folders.app.File(L"e115.bin")), "e115");
    // Kinds with blanks and unknown kinds go nowhere.
    EXPECT_EQ(FolderEntries(folders.app.Path()).size(), 10u);
    EXPECT_EQ(FolderEntries(folders.system.Path()), (std::vector<std::wstring>{L"upper.bin"}));
    EXPECT_EQ(FolderEntries(folders.windows.Path()), (std::vector<std::wstring>{L"Bramble Veil.scr"}));
}

TEST(WritePayload, EntriesOfAFolderThatIsNotKnownAreSkipped) {
    FixturePackage package(L"payload_Oddities.dll");
    Folders folders;
    // An empty system folder leaves sys entries with no known folder. They are skipped, while the
    // win and app entries, such as e108.bin, are still written.
    WritePayload(package.Get(), folders.app.Path(), PayloadFolders{L"", folders.windows.Path()});
    EXPECT_TRUE(FolderEntries(folders.system.Path()).empty());
    EXPECT_EQ(FolderEntries(folders.windows.Path()), (std::vector<std::wstring>{L"Bramble Veil.scr"}));
    EXPECT_EQ(ReadFileBytes(folders.app.File(L"e108.bin")), "e108");
}

// A string without a comma, a missing content, a content that is not what the build recorded: the
// package is refused before anything is replaced, and the failure names the entry.
TEST(WritePayload, BrokenEntryFailsTheWriteOutBeforeAnythingIsWritten) {
    // Each fixture library breaks exactly one entry, and the failure must name that entry's
    // number, for example 103 for the string without a comma.
    struct Case {
        const wchar_t* library;
        int16_t brokenEntry;
    };
    for (const Case& c : {Case{L"payload_NoComma.dll", 103}, Case{L"payload_MissingContent.dll", 102},
                          Case{L"payload_ChangedContent.dll", 102}}) {
        FixturePackage package(c.library);
        Folders folders;
        WriteFileBytes(folders.app.File(L"e101.bin"), "old e101");
        try {
            WritePayload(package.Get(), folders.app.Path(), folders.Given());
            ADD_FAILURE() << ToAnsi(c.library) << ": no failure";
        } catch (const Failure& failure) {
            EXPECT_NE(failure.Description().find(std::to_wstring(c.brokenEntry)), std::wstring::npos)
                << ToAnsi(failure.Description());
        }
        EXPECT_EQ(ReadFileBytes(folders.app.File(L"e101.bin")), "old e101") << ToAnsi(c.library);
        EXPECT_EQ(FolderEntries(folders.app.Path()), (std::vector<std::wstring>{L"e101.bin"})) << ToAnsi(c.library);
    }
}

// --- replacing a set of files all or nothing ------------------------------------------------------

// A folder with an old file of every sort a replacement meets, and one destination that does not
// exist yet. `Snapshot` reads everything back, attributes included.
class ReplacementFolder {
public:
    ReplacementFolder() {
        WriteFileBytes(File(L"plain.bin"), std::string(100000, 'p'));
        WriteFileBytes(File(L"read-only.bin"), "old read-only");
        WriteFileBytes(File(L"hidden system.bin"), "old hidden system");
        // Attributes are set after the writes, because writing over a read-only file would fail.
        SetFileAttributesA(ToAnsi(File(L"read-only.bin")).c_str(), FILE_ATTRIBUTE_READONLY);
        SetFileAttributesA(ToAnsi(File(L"hidden system.bin")).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    }
    std::wstring File(const std::wstring& name) const { return folder_.File(name); }
    std::wstring Journal() const { return File(L"BrambleUpd.journal"); }
    // Destinations in staging order, with their new contents.
    std::vector<std::pair<std::wstring, std::string>> Plan() const {
        return {{File(L"plain.bin"), std::string(70001, 'n')},
                {File(L"new file.bin"), "brand new"},
                {File(L"read-only.bin"), "new read-only"},
                {File(L"hidden system.bin"), "new hidden system"}};
    }
    // Entries are staged in Plan order. The cut-off test uses that order, indexing Plan with the
    // count of replacements done.
    void Stage(FileReplacement& replacement) const {
        for (const auto& [path, content] : Plan()) {
            replacement.Stage(path, std::as_bytes(std::span(content)));
        }
    }
    std::vector<std::string> Snapshot() const { return FolderSnapshot(folder_.Path()); }

private:
    TempFolder folder_;
};

TEST(FileReplacement, ReplacesEveryDestinationWhateverItsAttributesAndLeavesNothingBehind) {
    ReplacementFolder folder;
    {
        // The block ends the replacement before the folder is inspected.
        FileReplacement replacement(folder.Journal());
        folder.Stage(replacement);
        replacement.Commit();
    }
    for (const auto& [path, content] : folder.Plan()) {
        EXPECT_EQ(ReadFileBytes(path), content) << ToAnsi(path);
        EXPECT_EQ(GetFileAttributesA(ToAnsi(path).c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
    }
    // Four files means the three old ones plus new file.bin; no staged copy, set-aside copy or
    // journal remains.
    EXPECT_EQ(folder.Snapshot().size(), 4u) << "no staged, set-aside or journal file left";
}

TEST(FileReplacement, StagingTouchesNoDestinationAndAnUncommittedReplacementLeavesNothing) {
    ReplacementFolder folder;
    const std::vector<std::string> before = folder.Snapshot();
    {
        FileReplacement replacement(folder.Journal());
        folder.Stage(replacement);
        EXPECT_EQ(ReadFileBytes(folder.File(L"read-only.bin")), "old read-only");
        // StagedFileName is the staged copy beside the destination. It already holds the new
        // content while the destination still holds the old.
        EXPECT_EQ(ReadFileBytes(StagedFileName(folder.File(L"read-only.bin"))), "new read-only");
    }
    // Leaving the scope without Commit must remove every staged file, so the snapshot matches the
    // one taken before.
    EXPECT_EQ(folder.Snapshot(), before);
}

// A failure at any point, before or during the replacement, leaves every destination byte for
// byte and attribute for attribute as it was, and no file of the replacement behind.
TEST(FileReplacement, AFailureAnywherePutsEverythingBack) {
    struct Case {
        const char* label;
        const wchar_t* held;     // held open by another program, sharing with nobody...
        bool heldBeforeStaging;  // ...from before the staging, or only from before the commit
    };
    const Case cases[] = {{"first destination held before staging", L"plain.bin", true},
                          {"last destination held before staging", L"hidden system.bin", true},
                          {"first destination held at the commit", L"plain.bin", false},
                          {"third destination held at the commit", L"read-only.bin", false},
                          {"last destination held at the commit", L"hidden system.bin", false}};
    for (const Case& c : cases) {
        ReplacementFolder folder;
        const std::vector<std::string> before = folder.Snapshot();
        const std::wstring held = folder.File(c.held);
        // Share mode 0 makes other opens of the file fail while this handle is held.
        const auto hold = [&] {
            return UniqueFile(CreateFileA(ToAnsi(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        };
        UniqueFile holder;
        try {
            FileReplacement replacement(folder.Journal());
            // Holding the file from before staging or only from before the commit covers failures
            // in either phase.
            if (c.heldBeforeStaging) {
                holder = hold();
            }
            folder.Stage(replacement);
            if (!c.heldBeforeStaging) {
                holder = hold();
            }
            // An ASSERT inside the try leaves the test body at once if the file could not be held.
            ASSERT_TRUE(holder) << c.label;
            replacement.Commit();
            ADD_FAILURE() << c.label << ": a file held open was replaced";
        } catch (const Failure& failure) {
            EXPECT_NE(failure.Description().find(held), std::wstring::npos)
                << c.label << ": the failure must name the file: " << ToAnsi(failure.Description());
        }
        // The handle is released before the snapshot, so the held file can be read back.
        holder.Reset();
        EXPECT_EQ(folder.Snapshot(), before) << c.label;
    }
}

TEST(FileReplacement, AMissingFolderIsAFailureNamingTheFile) {
    TempFolder folder;
    // The parent folder does not exist, so staging this destination must fail and name the path.
    const std::wstring path = folder.File(L"no such folder\\Bramble.exe");
    FileReplacement replacement(folder.File(L"BrambleUpd.journal"));
    const std::string content = "x";
    try {
        replacement.Stage(path, std::as_bytes(std::span(content)));
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_NE(failure.Description().find(path), std::wstring::npos) << ToAnsi(failure.Description());
        EXPECT_NE(failure.Number(), 0);
    }
}

// Cut off after any number of replacements (power loss, the process killed), the folder is mixed
// and the journal says so; recovering from it brings back exactly the old files, and nothing else.
TEST(FileReplacement, ACutOffReplacementIsUndoneFromItsJournal) {
    // The values 1 to 4 cut the commit after each of the four planned destinations in turn.
    for (size_t cutAfter = 1; cutAfter <= 4; ++cutAfter) {
        ReplacementFolder folder;
        const std::vector<std::string> before = folder.Snapshot();
        {
            FileReplacement replacement(folder.Journal());
            // The hook receives the number of replacements done; returning false stops the commit
            // there. With cutAfter 2, it returns true after the first replacement (1 < 2) and
            // false after the second, so two destinations are new and the journal stays.
            replacement.afterEachReplacement = [&](size_t replaced) { return replaced < cutAfter; };
            folder.Stage(replacement);
            replacement.Commit();
        }
        // Plan()[cutAfter - 1] is the last destination replaced before the cut, so it must already
        // hold the new content.
        const auto [lastPath, lastContent] = folder.Plan()[cutAfter - 1];
        EXPECT_EQ(ReadFileBytes(lastPath), lastContent) << cutAfter;
        ASSERT_NE(GetFileAttributesA(ToAnsi(folder.Journal()).c_str()), INVALID_FILE_ATTRIBUTES) << cutAfter;

        RecoverReplacement(folder.Journal());
        EXPECT_EQ(folder.Snapshot(), before) << "cut off after " << cutAfter;
        // A second recovery from the same journal must change nothing more.
        RecoverReplacement(folder.Journal());  // nothing left to do
        EXPECT_EQ(folder.Snapshot(), before) << "cut off after " << cutAfter;
    }
}

// Only the exact lower-case kinds map to a folder. A different case, leading or trailing blanks,
// an empty kind or an unknown word all give an empty path.
TEST(DestinationFolder, MapsTheThreeKindsOnly) {
    const PayloadFolders folders{L"S:\\sys\\", L"W:\\win\\"};
    EXPECT_EQ(DestinationFolder(L"app", L"A:\\app\\", folders), L"A:\\app\\");
    EXPECT_EQ(DestinationFolder(L"sys", L"A:\\app\\", folders), L"S:\\sys\\");
    EXPECT_EQ(DestinationFolder(L"win", L"A:\\app\\", folders), L"W:\\win\\");
    for (const wchar_t* kind : {L"", L"APP", L" app", L"sys ", L"tmp"}) {
        EXPECT_EQ(DestinationFolder(kind, L"A:\\app\\", folders), L"") << ToAnsi(kind);
    }
}

}  // namespace
