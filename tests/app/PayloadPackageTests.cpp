// The payload package as built into BrambleUpd.exe, read back with the package's own readers:
// every entry must hold its release file byte for byte and the manifest's "kind,file name".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/PayloadResources.h"
#include "support/AnsiText.h"
#include "support/Failure.h"
#include "tests/common/PackageManifest.h"
#include "tests/common/TestSupport.h"

namespace {

class PayloadPackage : public testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryExA(ToAnsi(OnDriveZ(BRAMBLEUPD_EXE)).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
            module_ = nullptr;
        }
    }
    void SetUp() override { ASSERT_NE(module_, nullptr) << "cannot open " << BRAMBLEUPD_EXE << " as a data file"; }

    static HMODULE module_;
};
HMODULE PayloadPackage::module_ = nullptr;

std::string Bytes(std::span<const std::byte> content) {
    return std::string(reinterpret_cast<const char*>(content.data()), content.size());
}

TEST_F(PayloadPackage, EveryEntryHoldsItsFileByteForByteAndItsManifestString) {
    const std::vector<PayloadEntry> manifest = ReadManifest(OnDriveZ(BRAMBLEUPD_PAYLOAD_MANIFEST));
    ASSERT_EQ(manifest.size(), 15u);
    const std::wstring payloadFolder = OnDriveZ(BRAMBLEUPD_PAYLOAD_DIR) + L"\\";
    for (const PayloadEntry& entry : manifest) {
        SCOPED_TRACE("entry " + std::to_string(entry.number));
        const std::string file = ReadFileBytes(payloadFolder + entry.name);
        ASSERT_FALSE(file.empty());
        // Equal lengths too: no padding to a multiple of four after the file's end.
        const std::span<const std::byte> content = LoadPayloadContent(module_, entry.number);
        EXPECT_EQ(content.size(), file.size());
        EXPECT_TRUE(Bytes(content) == file);
        EXPECT_EQ(LoadPayloadString(module_, entry.number), entry.Text());
    }
}

TEST_F(PayloadPackage, PackageVersionIsTheEightBytesOf212) {
    const std::span<const std::byte> content = LoadPayloadContent(module_, 105);
    EXPECT_EQ(Bytes(content), std::string("2.1.2\0\0\0", 8));
    EXPECT_EQ(LoadPayloadString(module_, 105), L"app,PackVer.dat");
}

// The readers ask for language 1040 only; this checks that the package holds nothing else, so
// a build that stores another language (or a second one) shows here.
TEST_F(PayloadPackage, EntriesAreStoredInItalianOnly) {
    auto languagesOf = [](LPCSTR type, WORD id) {
        std::vector<WORD> languages;
        EnumResourceLanguagesA(
            module_, type, MAKEINTRESOURCEA(id),
            [](HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR list) -> BOOL {
                reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&languages));
        return languages;
    };
    const std::vector<WORD> italian{1040};
    for (WORD number = 101; number <= 115; ++number) {
        EXPECT_EQ(languagesOf("CUSTOM", number), italian) << "content " << number;
    }
    // Strings 96-111 and 112-127 are blocks 7 and 8.
    EXPECT_EQ(languagesOf(MAKEINTRESOURCEA(6), 7), italian);
    EXPECT_EQ(languagesOf(MAKEINTRESOURCEA(6), 8), italian);
}

TEST_F(PayloadPackage, MissingEntryRaisesAFailureNamingIt) {
    // 100 and 116 fall in string blocks that exist (beside 101 and 115); 200 in one that does not.
    for (const int16_t number : {int16_t{100}, int16_t{116}, int16_t{200}, int16_t{0}, int16_t{-5}}) {
        const std::wstring name = L"entry " + std::to_wstring(number);
        try {
            LoadPayloadContent(module_, number);
            ADD_FAILURE() << "content " << number << " was found";
        } catch (const Failure& failure) {
            EXPECT_NE(failure.Number(), 0);
            EXPECT_NE(failure.Description().find(name + L": resource \"CUSTOM\" " + std::to_wstring(number)),
                      std::wstring::npos)
                << ToAnsi(failure.Description());
        }
        try {
            LoadPayloadString(module_, number);
            ADD_FAILURE() << "string " << number << " was found";
        } catch (const Failure& failure) {
            EXPECT_NE(failure.Number(), 0);
            EXPECT_NE(failure.Description().find(name + L": string " + std::to_wstring(number)), std::wstring::npos)
                << ToAnsi(failure.Description());
        }
    }
}

}  // namespace
