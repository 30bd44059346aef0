// Faults the built BrambleUpd.exe meets on a real installation under Wine: each one ends with the
// failure's own description, "Aggiornamento non effettuato." and exit code 1, and changes nothing:
// every destination keeps its old content, and no file of the package is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include "app/Constants.h"
#include "support/AnsiText.h"
#include "support/Handles.h"
#include "tests/common/TestSupport.h"
#include "tests/e2e/EndToEnd.h"

namespace {

class FaultsSurvived : public testing::Test {
protected:
    SampleInstallation installation{InstalledRelease()};

    // The installation folder holds exactly `expected` (and the mark of a started Bramble).
    void ExpectFolderHoldsOnly(std::vector<std::wstring> expected) {
        std::vector<std::wstring> found = FolderEntries(installation.Folder());
        std::erase(found, L"Bramble.started");
        std::ranges::sort(expected);
        EXPECT_EQ(found, expected) << "a file was left behind in the installation folder";
    }
    std::vector<std::wstring> AppFileNames(bool withPackVer) {
        std::vector<std::wstring> names;
        for (const PayloadEntry& file : Release()) {
            if (file.kind == L"app" && (withPackVer || file.name != L"PackVer.dat")) {
                names.push_back(file.name);
            }
        }
        return names;
    }
};

// The destination of entry 110 cannot take a file: a folder of that name stands there (with a
// file of its own in it). Clicked through the window, so interactive mode has its failure run too.
TEST_F(FaultsSurvived, DestinationThatCannotBeWrittenChangesNothing) {
    const PayloadEntry& tsFetch = ReleaseFile(L"TsFetch.exe");
    ASSERT_EQ(tsFetch.number, 110);
    const std::wstring destination = installation.Destination(tsFetch);
    RemoveTree(destination);
    ASSERT_TRUE(CreateDirectoryA(ToAnsi(destination).c_str(), nullptr));
    WriteFileBytes(destination + L"\\inside.txt", "kept");
    Server server(installation);

    const RunOutcome run = RunPackage(L"", true);

    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, M7(ERROR_ACCESS_DENIED, destination), kM8}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitFailed));
    for (const PayloadEntry& file : Release()) {
        if (file.number != 110) {
            ExpectOld(installation, file);
        }
    }
    EXPECT_EQ(GetFileAttributesA(ToAnsi(destination).c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(ReadFileBytes(destination + L"\\inside.txt"), "kept");
    ExpectFolderHoldsOnly(AppFileNames(false));
    ExpectNoFileOfThePackageLeft(installation);
    EXPECT_TRUE(server.Process().WaitForExit(60000)) << "Bmsvr still runs";
    EXPECT_FALSE(BrambleStarted(installation, 1000)) << "only silent mode starts Bramble again";
}

// Another program holds PackVer.dat open and shares it with nobody: the installed version cannot
// be read, so the run stops before it changes anything, the server included.
TEST_F(FaultsSurvived, PackageVersionFileHeldOpenByAnotherProgramStopsBeforeAnyChange) {
    const std::wstring packVer = installation.File(L"PackVer.dat");
    WriteFileBytes(packVer, "2.1.1\r\n");
    Server server(installation);
    RunOutcome run;
    {
        const UniqueFile lock(CreateFileA(ToAnsi(packVer).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock);
        run = RunPackage(L"silent", false);
    }

    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{M7(ERROR_SHARING_VIOLATION, packVer), kM8}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitFailed));
    EXPECT_EQ(ReadFileBytes(packVer), "2.1.1\r\n");
    for (const PayloadEntry& file : Release()) {
        if (file.name != L"PackVer.dat") {
            ExpectOld(installation, file);
        }
    }
    ExpectFolderHoldsOnly(AppFileNames(true));
    EXPECT_TRUE(server.Process().IsRunning()) << "the server was ended although nothing could be written";
    EXPECT_TRUE(BrambleStarted(installation, 60000)) << "a failed silent run still starts Bramble again";
}

// App Paths names a Bramble.exe in a folder that does not exist: that is no installation, found
// out before anything changes. Bramble's server keeps running, and no Bramble is started.
TEST_F(FaultsSurvived, AppPathsNamingAFolderThatDoesNotExistIsNoInstallation) {
    const std::wstring missingFolder = installation.Folder() + L"Gone\\";
    installation.Register(missingFolder + L"Bramble.exe");
    Server server(installation);

    const RunOutcome run = RunPackage(L"silent", false);

    // Silent mode still tries to start Bramble again, and there is none to start.
    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM1, M7(ERROR_FILE_NOT_FOUND, L"Bramble.exe"), kM8}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitNoInstallation));
    for (const PayloadEntry& file : Release()) {
        ExpectOld(installation, file);
    }
    EXPECT_EQ(GetFileAttributesA(ToAnsi(missingFolder).c_str()), INVALID_FILE_ATTRIBUTES);
    ExpectFolderHoldsOnly(AppFileNames(false));
    EXPECT_TRUE(server.Process().IsRunning()) << "the server was ended although there is no installation";
    EXPECT_FALSE(BrambleStarted(installation, 1000)) << "a Bramble was started";
}

// A copy of the package whose entry 108 was changed in place after the build (a damaged download,
// a tampered resource) is refused before anything is replaced, and the failure names the entry.
TEST_F(FaultsSurvived, APackageWhoseEntryWasChangedAfterTheBuildChangesNothing) {
    const PayloadEntry& pellory = ReleaseFile(L"Pellory.exe");
    ASSERT_EQ(pellory.number, 108);
    TempFolder copyFolder;
    const std::wstring copy = copyFolder.File(L"BrambleUpd.exe");
    std::string image = ReadFileBytes(OnDriveZ(BRAMBLEUPD_EXE_DIR) + L"\\" BRAMBLEUPD_EXE_NAME);
    const size_t at = image.find(pellory.content);
    ASSERT_NE(at, std::string::npos) << "entry 108 is not stored as it is";
    image[at + pellory.content.size() / 2] ^= 0x5A;
    WriteFileBytes(copy, image);
    Server server(installation);

    const RunOutcome run = RunPackage(L"silent", false, copy);

    ASSERT_EQ(run.boxes.size(), 3u);
    EXPECT_EQ(run.boxes[0], kM4);
    EXPECT_NE(run.boxes[1].text.find(L"Payload entry 108 (Pellory.exe)"), std::wstring::npos)
        << ToAnsi(run.boxes[1].text);
    EXPECT_EQ(run.boxes[2], kM8);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitFailed));
    ExpectWrittenBefore(installation, 101);
    ExpectNoFileOfThePackageLeft(installation);
}

}  // namespace
