// The package signed as the build signs it (a ctest fixture signs a copy of the built package with
// a throwaway certificate and checks the signature): the signature does not stop it from running
// and upgrading under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Constants.h"
#include "tests/common/PackageManifest.h"
#include "tests/common/PeImage.h"
#include "tests/e2e/EndToEnd.h"

namespace {

constexpr size_t kSecurityDirectory = 4;  // IMAGE_DIRECTORY_ENTRY_SECURITY: the certificate table

TEST(SignedPackage, SilentRunOfTheSignedCopyUpgrades) {
    const std::wstring signedCopy = OnDriveZ(BRAMBLEUPD_SIGNED_EXE);
    ASSERT_NE(PeImage::FromFile(signedCopy).Directory(kSecurityDirectory).second, 0u)
        << "no signature in " << BRAMBLEUPD_SIGNED_EXE;
    const SampleInstallation installation{InstalledRelease()};

    const RunOutcome run = RunPackage(L"silent", false, signedCopy);

    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM5}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitUpgraded));
    ExpectWrittenBefore(installation, 116);
}

}  // namespace
