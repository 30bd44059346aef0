/*
 * Checks CFileVer against real executables in the test binary folder and against hand-made version
 * texts. GetVersion reads a file's fixed version record and joins the parts picked by four flags
 * into dotted text. VersCompare compares two such texts part by part as numbers. Each
 * parameterised case pairs its inputs with the expected output and is named after its label
 * through NamedByLabel. Every case asks VersCompare about each mode in turn, so one row states the
 * answer for all of them.
 */
#include <gtest/gtest.h>

#include "support/CFileVer.h"
#include "tests/common/TestSupport.h"

namespace {

// The four flags pick the parts in order, first to fourth; expected is the dotted text GetVersion
// should build from the picked parts alone.
struct GetVersionCase {
    const char* label;
    const wchar_t* file;
    Flag16 fMaj, fMin, fRelH, fRel;
    const wchar_t* expected;
};

class GetVersionTest : public ::testing::TestWithParam<GetVersionCase> {};

// A fresh CFileVer is built for each case, so nothing read for one file can carry over to the
// next.
TEST_P(GetVersionTest, ReadsTheSelectedPartsOfTheRealVersionResource) {
    const GetVersionCase& c = GetParam();
    EXPECT_EQ(CFileVer().GetVersion(TestBinFolder() + c.file, c.fMaj, c.fMin, c.fRelH, c.fRel), c.expected);
}

// "All but the third part" gives 2.1.106, the form the package shows. A flag selects its part only
// when it equals kTrue, minus one according to its label, so 1, kTrue, 1, 2 leave just the second
// part, "1". A missing file, a file without version information and one without a fixed record
// each give "", the same text as selecting no part, so a caller cannot tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Files, GetVersionTest,
    ::testing::Values(
        // file version 2.1.0.106
        GetVersionCase{"all but the third part", L"ver_2_1_0_106.exe", kTrue, kTrue, kFalse, kTrue, L"2.1.106"},
        GetVersionCase{"all four parts", L"ver_2_1_0_106.exe", kTrue, kTrue, kTrue, kTrue, L"2.1.0.106"},
        GetVersionCase{"second part only", L"ver_2_1_0_106.exe", kFalse, kTrue, kFalse, kFalse, L"1"},
        GetVersionCase{"second and third parts", L"ver_2_1_0_106.exe", kFalse, kTrue, kTrue, kFalse, L"1.0"},
        GetVersionCase{"no part", L"ver_2_1_0_106.exe", kFalse, kFalse, kFalse, kFalse, L""},
        GetVersionCase{"fourth part only", L"ver_2_1_0_106.exe", kFalse, kFalse, kFalse, kTrue, L"106"},
        GetVersionCase{"only minus one selects a part", L"ver_2_1_0_106.exe", 1, kTrue, 1, 2, L"1"},
        // words of 32768 and more are unsigned (file version 1.2.32768.65535)
        GetVersionCase{"high words unsigned", L"ver_words_high.exe", kTrue, kTrue, kTrue, kTrue, L"1.2.32768.65535"},
        GetVersionCase{"high fourth word unsigned", L"ver_words_high.exe", kFalse, kFalse, kFalse, kTrue, L"65535"},
        GetVersionCase{"no version information", L"ver_none.exe", kTrue, kTrue, kFalse, kTrue, L""},
        GetVersionCase{"no fixed record", L"ver_nofixed.exe", kTrue, kTrue, kTrue, kTrue, L""},
        GetVersionCase{"missing file", L"no such file.exe", kTrue, kTrue, kFalse, kTrue, L""}),
    NamedByLabel());

// Text that looks like a version but has no version resource still reads as "": GetVersion reads
// the resource, not the file's contents.
TEST(GetVersion, TextFileHasNoVersion) {
    TempFolder folder;
    WriteFileBytes(folder.File(L"PackVer.dat"), "2.1.2");
    EXPECT_EQ(CFileVer().GetVersion(folder.File(L"PackVer.dat"), kTrue, kTrue, kTrue, kTrue), L"");
}

// op0, op1 and op3 hold the expected answers for kVersOlder, kVersEqual and kVersOlderOrEqual, in
// the order the test reads them.
struct CompareCase {
    const char* label;
    std::wstring sVerNew;
    std::wstring sVer;
    bool op0, op1, op3;
};

class VersCompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(VersCompareTest, ComparesTheCommonPartsNumerically) {
    const CompareCase& c = GetParam();
    const CFileVer fileVer;
    // The question is whether sVer is older than sVerNew. For "older third part" the first two
    // parts match, and then 99 < 106, so sVer is older: kVersOlder and kVersOlderOrEqual are true
    // and kVersEqual is false.
    EXPECT_EQ(fileVer.VersCompare(c.sVerNew, c.sVer, kVersOlder), ToFlag(c.op0));
    EXPECT_EQ(fileVer.VersCompare(c.sVerNew, c.sVer, kVersEqual), ToFlag(c.op1));
    EXPECT_EQ(fileVer.VersCompare(c.sVerNew, c.sVer, kVersOlderOrEqual), ToFlag(c.op3));
    // every other mode is false, equal texts included
    for (const int32_t op : {2, -1, 4, 100}) {
        EXPECT_EQ(fileVer.VersCompare(c.sVerNew, c.sVer, op), kFalse) << "Op " << op;
    }
}

// Only the parts both texts have are compared. "2.1.1" against "2.1" is therefore equal, and an
// empty text equals anything. Parts compare as numbers: "9.9" against "10" compares 9 with 10, so
// it is older, and "01" reads as 1. "ver2.1.1" reads its first part as 0, which is below 2, so it
// is older.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, VersCompareTest,
                         ::testing::Values(CompareCase{"older third part", L"2.0.106", L"2.0.99", true, false, true},
                                           CompareCase{"same version", L"2.0.106", L"2.0.106", false, true, true},
                                           CompareCase{"newer third part", L"2.0.106", L"2.0.200", false, false, false},
                                           CompareCase{"older second part", L"2.1.1", L"2.0.200", true, false, true},
                                           CompareCase{"newer by one", L"2.1.1", L"2.1.2", false, false, false},
                                           CompareCase{"fewer parts", L"2.1.1", L"2.1", false, true, true},
                                           CompareCase{"more parts", L"2.1", L"2.1.1", false, true, true},
                                           CompareCase{"empty installed version", L"2.1.1", L"", false, true, true},
                                           CompareCase{"empty new version", L"", L"2.1.1", false, true, true},
                                           CompareCase{"numbers not text", L"10", L"9.9", true, false, true},
                                           CompareCase{"leading zero", L"2.1.1", L"2.01.1", false, true, true},
                                           CompareCase{"letters before the number", L"2.1.1", L"ver2.1.1", true, false,
                                                       true}),
                         NamedByLabel());

// Each part is read as a leading number. Blanks anywhere are skipped, so "1 0 5" is 105, which is
// below 106. A carriage return ends the number, so "1\r2" is 1, which is below 12. The trailing
// zero characters do not disturb "2.1.2", which stays newer than 2.1.1, so every mode is false.
INSTANTIATE_TEST_SUITE_P(LeadingNumbers, VersCompareTest,
                         ::testing::Values(
                             // blanks, tabs and line feeds are ignored wherever they stand
                             CompareCase{"blanks tabs and line feeds", L"2.1.1", L" 2 .\t1\t. 1\n", false, true, true},
                             CompareCase{"blanks inside a number", L"106", L"1 0 5", true, false, true},
                             // a sign, and reading stops at the first character that cannot continue the number
                             CompareCase{"minus sign", L"1", L"-1", true, false, true},
                             CompareCase{"plus sign", L"1", L"+1", false, true, true},
                             CompareCase{"letter after the digits", L"1", L"1a", false, true, true},
                             CompareCase{"letters before the digits", L"0", L"ver2", false, true, true},
                             CompareCase{"minus after the digits", L"1", L"1-2", false, true, true},
                             CompareCase{"two signs", L"0", L"--1", false, true, true},
                             // a carriage return is not skipped: it ends the number
                             CompareCase{"carriage return", L"12", L"1\r2", true, false, true},
                             // the package version file ends in zero characters
                             CompareCase{"zero characters at the end", L"2.1.1", std::wstring(L"2.1.2\0\0\0", 8), false,
                                         false, false},
                             // an empty part is 0
                             CompareCase{"empty part", L"2.0.1", L"2..1", false, true, true}),
                         NamedByLabel());

}  // namespace
