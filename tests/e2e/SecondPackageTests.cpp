// A package built for other versions in a build tree of its own, configured with the version
// settings alone (3.0.1 .. 3.2.0, installing 3.2.1: tests/e2e/CMakeLists.txt): its gate, the
// version label of its window and the PackVer.dat it writes follow the settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "app/Constants.h"
#include "app/MainWindowLook.h"
#include "tests/common/PackageManifest.h"
#include "tests/common/ProcessFixture.h"
#include "tests/common/TestSupport.h"
#include "tests/e2e/EndToEnd.h"

namespace {

const std::wstring& SecondPackage() {
    static const std::wstring path = OnDriveZ(BRAMBLEUPD_SECOND_PACKAGE_EXE);
    return path;
}

struct GateCase {
    const char* label;
    const char* installed;  // what the installation's PackVer.dat says
    const wchar_t* shown;   // the version as the refusal shows it
    bool tooLow;            // M2 and exit 3, else M3 and exit 4
};

class SecondPackageGate : public testing::TestWithParam<GateCase> {};

TEST_P(SecondPackageGate, RefusesInstalledVersionsOutsideItsRange) {
    const GateCase& c = GetParam();
    const SampleInstallation installation{InstalledRelease()};
    WriteFileBytes(installation.File(L"PackVer.dat"), c.installed);

    const RunOutcome run = RunPackage(L"silent", false, SecondPackage());

    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{c.tooLow ? M2(c.shown) : M3(c.shown)}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(c.tooLow ? kExitVersionTooLow : kExitVersionTooHigh));
    for (const PayloadEntry& file : Release()) {
        if (file.name == L"PackVer.dat") {
            EXPECT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")), c.installed);
        } else {
            ExpectOld(installation, file);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, SecondPackageGate,
                         testing::Values(GateCase{"just below its lowest version", "3.0.0", L"3.0.0", true},
                                         GateCase{"the default package's target", "2.1.1", L"2.1.1", true},
                                         GateCase{"what it installs itself", "3.2.1", L"3.2.1", false},
                                         GateCase{"above its range", "3.3", L"3.3", false}),
                         NamedByLabel());

TEST(SecondPackage, UpgradesTheLowestVersionOfItsRangeToItsOwnPackageVersion) {
    const SampleInstallation installation{InstalledRelease()};
    WriteFileBytes(installation.File(L"PackVer.dat"), "3.0.1");

    const RunOutcome run = RunPackage(L"silent", false, SecondPackage());

    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM5}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitUpgraded));
    EXPECT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")), std::string("3.2.1\0\0\0", 8));
}

TEST(SecondPackage, WindowLabelShowsItsRange) {
    const std::string expected = "da vers.  3.0.1 (o superiore)   a    3.2.0";
    FixtureProcess package(L"", SecondPackage(), L"");
    const std::vector<HWND> windows = package.WaitForWindows(1, 60000);
    ASSERT_EQ(windows.size(), 1u) << "the package shows no window";
    const HWND label = GetDlgItem(windows[0], kIdVersionLabel);
    ASSERT_NE(label, nullptr);
    // The label gets its caption as the window is laid out.
    std::string caption;
    WaitUntil([&] {
        char text[128] = {};
        GetWindowTextA(label, text, sizeof text);
        caption = text;
        return caption == expected;
    });
    EXPECT_EQ(caption, expected);

    PostMessageA(windows[0], WM_CLOSE, 0, 0);
    ASSERT_TRUE(package.WaitForExit(kPatienceMs));
    EXPECT_EQ(package.ExitCode(), static_cast<DWORD>(kExitNotRun));
}

}  // namespace
