// The package's own readers on the built BrambleUpd.exe: an entry that is not there is a failure
// that names it. What the image holds (each entry's bytes, string and language) is checked for the
// release and the twin alike in tests/release/BuiltImageTests.cpp.
#include <gtest/gtest.h>

#include <string>

#include "app/PayloadResources.h"
#include "support/AnsiText.h"
#include "support/Failure.h"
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
