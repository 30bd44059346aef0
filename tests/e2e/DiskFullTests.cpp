// The disk filling up in the middle of the write-out: the built BrambleUpd.exe upgrades an
// installation on a small drive (a size-limited tmpfs that the ctest fixture e2e_small_drive_up
// mounts and maps as a drive letter, and e2e_small_drive_down takes away again).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <string>
#include <vector>

#include <windows.h>

#include "app/Constants.h"
#include "support/AnsiText.h"
#include "tests/common/TestSupport.h"
#include "tests/e2e/EndToEnd.h"

namespace {

// The drive's root, such as "S:\", or the reason why there is no small drive.
struct SmallDrive {
    std::wstring root;
    std::string whyNot;
};

SmallDrive FindSmallDrive() {
    std::string state;
    try {
        state = ReadFileBytes(OnDriveZ(SMALL_DRIVE_STATE));
    } catch (const std::exception&) {
        return {L"", "the small drive is set up by the ctest fixture e2e_small_drive_up; run the test through ctest"};
    }
    if (state.starts_with("mounted")) {
        std::wstring root = FromAnsi(SMALL_DRIVE_LETTER) + L"\\";
        root[0] = static_cast<wchar_t>(std::towupper(root[0]));
        return {root, ""};
    }
    return {L"", state};
}

uint64_t FreeBytes(const std::wstring& root) {
    ULARGE_INTEGER available{};
    EXPECT_TRUE(GetDiskFreeSpaceExA(ToAnsi(root).c_str(), &available, nullptr, nullptr));
    return available.QuadPart;
}

uint64_t ClusterBytes(const std::wstring& root) {
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD clusters = 0;
    EXPECT_TRUE(GetDiskFreeSpaceA(ToAnsi(root).c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters));
    return static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
    std::ranges::sort(names);
    return names;
}

// The room an installation needs on the drive so that the entries staged before `failing` are
// written and `failing` runs out of room halfway through its content. Every entry is first written
// whole beside its destination, before any is replaced: the old files stay until then.
uint64_t RoomToFailHalfwayThrough(const PayloadEntry& failing, uint64_t cluster) {
    const auto clusters = [cluster](uint64_t size) { return (size + cluster - 1) / cluster; };
    uint64_t staged = 0;  // clusters of the new files written beside the old ones
    for (const PayloadEntry& file : Release()) {
        if (file.number == failing.number) {
            break;
        }
        // Only the installation is on the small drive; the version file is staged last.
        if (file.kind == L"app" && file.name != L"PackVer.dat") {
            staged += clusters(file.content.size());
        }
    }
    return (staged + clusters(failing.content.size()) / 2) * cluster;
}

// The drive fills while the release's Pellory.exe (entry 108) is written beside the old one: the
// new file cannot be completed, nothing is replaced, and every new file written so far is removed.
TEST(FaultsSurvived, DiskFillingUpWhileTheNewFilesAreWrittenChangesNothing) {
    const SmallDrive drive = FindSmallDrive();
    if (drive.root.empty()) {
        GTEST_SKIP() << "no small drive: " << drive.whyNot;
    }
    const PayloadEntry& pellory = ReleaseFile(L"Pellory.exe");
    ASSERT_EQ(pellory.number, 108);
    ASSERT_EQ(pellory.kind, L"app");

    const std::wstring ballast = drive.root + L"ballast.bin";
    struct RemoveBallast {
        std::wstring path;
        ~RemoveBallast() { RemoveTree(path); }
    } removeBallast{ballast};
    SampleInstallation installation(InstalledRelease(drive.root));
    Server server(installation);

    // Fill the drive up to the room the run may use.
    const uint64_t cluster = ClusterBytes(drive.root);
    ASSERT_GT(cluster, 0u);
    const uint64_t room = RoomToFailHalfwayThrough(pellory, cluster);
    const uint64_t freeBytes = FreeBytes(drive.root);
    ASSERT_GT(freeBytes, room) << "the small drive is too small for this package";
    WriteFileBytes(ballast, std::string(static_cast<size_t>(freeBytes - room), 'b'));
    ASSERT_EQ(FreeBytes(drive.root), room) << "the drive does not count its room in whole clusters";

    const RunOutcome run = RunPackage(L"silent", false);

    const std::wstring destination = installation.Destination(pellory);
    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, M7(ERROR_DISK_FULL, destination), kM8}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitFailed));
    ExpectWrittenBefore(installation, 101);
    ExpectNoFileOfThePackageLeft(installation);

    // Nothing half-written anywhere on the drive: only the installation's own files and the ballast.
    EXPECT_EQ(FolderEntries(drive.root), Sorted({L"ballast.bin", L"Program Files (x86)"}));
    EXPECT_EQ(FolderEntries(drive.root + L"Program Files (x86)\\"), std::vector<std::wstring>{L"Bramble Suite"});
    std::vector<std::wstring> expected;
    for (const PayloadEntry& file : Release()) {
        if (file.kind == L"app" && file.name != L"PackVer.dat") {
            expected.push_back(file.name);
        }
    }
    std::vector<std::wstring> found = FolderEntries(installation.Folder());
    std::erase(found, L"Bramble.started");
    EXPECT_EQ(found, Sorted(expected)) << "a file was left behind in the installation folder";
    EXPECT_TRUE(BrambleStarted(installation, 60000)) << "a failed silent run still starts Bramble again";
}

}  // namespace
