#include <gtest/gtest.h>

#include "app/Payload.h"
#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "tests/common/TestSupport.h"

namespace {

// A package held by a resource-only library of the test build.
class FixturePackage {
public:
    explicit FixturePackage(const std::wstring& name)
        : module_(LoadLibraryExA(ToAnsi(TestBinFolder() + name).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    HMODULE Get() const { return module_.Get(); }

private:
    UniqueModule module_;
};

struct Folders {
    TempFolder app, system, windows;
    PayloadFolders Given() const { return {system.Path(), windows.Path()}; }
};

TEST(WritePayload, KindsAreLowerCasedButNotTrimmedAndTheNameEndsAtTheSecondComma) {
    FixturePackage package(L"payload_Oddities.dll");
    ASSERT_NE(package.Get(), nullptr);
    Folders folders;
    WritePayload(package.Get(), folders.app.Path(), folders.Given());

    EXPECT_EQ(ReadFileBytes(folders.system.File(L"upper.bin")), "upper-case kind");
    EXPECT_EQ(ReadFileBytes(folders.windows.File(L"Bramble Veil.scr")), "windows folder");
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
    WritePayload(package.Get(), folders.app.Path(), PayloadFolders{L"", folders.windows.Path()});
    EXPECT_TRUE(FolderEntries(folders.system.Path()).empty());
    EXPECT_EQ(FolderEntries(folders.windows.Path()), (std::vector<std::wstring>{L"Bramble Veil.scr"}));
    EXPECT_EQ(ReadFileBytes(folders.app.File(L"e108.bin")), "e108");
}

TEST(WritePayload, BrokenEntryStopsTheWriteOutAfterTheEntriesBeforeIt) {
    struct Case {
        const wchar_t* library;
        int16_t brokenEntry;
    };
    for (const Case& c : {Case{L"payload_NoComma.dll", 103}, Case{L"payload_MissingContent.dll", 102}}) {
        FixturePackage package(c.library);
        Folders folders;
        try {
            WritePayload(package.Get(), folders.app.Path(), folders.Given());
            ADD_FAILURE() << ToAnsi(c.library) << ": no failure";
        } catch (const Failure& failure) {
            EXPECT_NE(failure.Description().find(std::to_wstring(c.brokenEntry)), std::wstring::npos)
                << ToAnsi(failure.Description());
        }
        std::vector<std::wstring> before;
        for (int16_t number = 101; number < c.brokenEntry; ++number) {
            const std::wstring name = L"e" + std::to_wstring(number) + L".bin";
            EXPECT_EQ(ReadFileBytes(folders.app.File(name)), ToAnsi(name.substr(0, 4)));
            before.push_back(name);
        }
        EXPECT_EQ(FolderEntries(folders.app.Path()), before) << ToAnsi(c.library);
    }
}

// --- replacing one file -----------------------------------------------------------------------

TEST(ReplaceFileContent, CreatesOrReplacesWhateverTheAttributes) {
    TempFolder folder;
    const std::string content(70001, 'n');
    ReplaceFileContent(folder.File(L"new.bin"), content.data(), content.size());
    EXPECT_EQ(ReadFileBytes(folder.File(L"new.bin")), content);

    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
                                   DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN}}) {
        const std::wstring path = folder.File(L"old.bin");
        WriteFileBytes(path, std::string(100000, 'o'));
        ASSERT_TRUE(SetFileAttributesA(ToAnsi(path).c_str(), attributes));
        ReplaceFileContent(path, "new", 3);
        EXPECT_EQ(ReadFileBytes(path), "new") << attributes;
        EXPECT_EQ(GetFileAttributesA(ToAnsi(path).c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
    }
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::wstring>{L"new.bin", L"old.bin"}))
        << "no temporary file left";
}

TEST(ReplaceFileContent, FileInUseKeepsItsOldContentAndNoTemporaryFileStays) {
    TempFolder folder;
    const std::wstring path = folder.File(L"Pellory.exe");
    WriteFileBytes(path, "old content");
    const UniqueFile holder(
        CreateFileA(ToAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    try {
        ReplaceFileContent(path, "new content", 11);
        ADD_FAILURE() << "a file in use was replaced";
    } catch (const Failure& failure) {
        EXPECT_NE(failure.Description().find(path), std::wstring::npos) << "the box must name the file";
    }
    EXPECT_EQ(ReadFileBytes(path), "old content");
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::wstring>{L"Pellory.exe"}));
}

TEST(ReplaceFileContent, MissingFolderIsAFailureNamingTheFile) {
    TempFolder folder;
    const std::wstring path = folder.File(L"no such folder\\Bramble.exe");
    try {
        ReplaceFileContent(path, "x", 1);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_NE(failure.Description().find(path), std::wstring::npos) << ToAnsi(failure.Description());
        EXPECT_NE(failure.Number(), 0);
    }
}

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
