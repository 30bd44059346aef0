/*
 * Tests the TessCommon support routines. PathInfo splits a path into its name, extension, base
 * name and folder. FixPath adds or drops the trailing backslash. FileExists and KillFile run on
 * real files in a temporary folder, and the file also covers Pause, SetBusyPointer, the system
 * folder lookups and OpenWebSite. A test creates BoxRecorder or SleepRecorder objects to capture
 * the message boxes or sleeps a call produces, so it can check them beside the returned value. The
 * PathInfo cases are named by their label through NamedByLabel.
 */
#include <gtest/gtest.h>

#include "support/AnsiText.h"
#include "support/Handles.h"
#include "support/TessCommon.h"
#include "tests/common/TestSupport.h"

namespace {

// --- PathInfo ---------------------------------------------------------------------------------

struct PathCase {
    const char* label;
    std::wstring path;
    // Expected results of the four selectors; "" wherever the part is absent.
    std::wstring fileName, extension, baseName, folder;
};

// Has no setup of its own; the cases come from the two instantiations below.
class PathInfoTest : public ::testing::TestWithParam<PathCase> {};

// Selector 0 must also yield "" without a box, unlike the unknown selectors tested further down.
TEST_P(PathInfoTest, GivesEachComponentWithoutAMessage) {
    const PathCase& c = GetParam();
    BoxRecorder recorder;
    EXPECT_EQ(PathInfo(c.path, kPathFileName), c.fileName);
    EXPECT_EQ(PathInfo(c.path, kPathExtension), c.extension);
    EXPECT_EQ(PathInfo(c.path, kPathBaseName), c.baseName);
    EXPECT_EQ(PathInfo(c.path, kPathFolder), c.folder);
    EXPECT_EQ(PathInfo(c.path, 0), L"");
    EXPECT_TRUE(recorder.boxes.empty());
}

// The extension is the text after the last dot, and the base name is the name before it. The
// folder loses its final backslash except when it is "\\" alone. Arguments after the name stay in
// the name and extension.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, PathInfoTest,
    ::testing::Values(PathCase{"full path", L"C:\\Program Files\\Bramble\\Bramble.exe", L"Bramble.exe", L"exe",
                               L"Bramble", L"C:\\Program Files\\Bramble"},
                      PathCase{"file name only", L"Bramble.exe", L"Bramble.exe", L"exe", L"Bramble", L""},
                      PathCase{"folder with its backslash", L"C:\\Program Files\\Bramble\\", L"", L"", L"",
                               L"C:\\Program Files\\Bramble"},
                      PathCase{"name without extension", L"C:\\Bramble", L"Bramble", L"", L"Bramble", L"C:"},
                      PathCase{"drive root", L"C:\\", L"", L"", L"", L"C:"},
                      PathCase{"root of the current drive", L"\\Bramble.exe", L"Bramble.exe", L"exe", L"Bramble",
                               L"\\"},
                      PathCase{"two extensions", L"C:\\a\\b.tar.gz", L"b.tar.gz", L"gz", L"b.tar", L"C:\\a"},
                      PathCase{"trailing dot", L"C:\\a\\file.", L"file.", L"", L"file.", L"C:\\a"},
                      PathCase{"dot in the folder only", L"C:\\a.b\\c", L"c", L"", L"c", L"C:\\a.b"},
                      PathCase{"arguments after the name", L"C:\\x\\Bramble.exe /s", L"Bramble.exe /s", L"exe /s",
                               L"Bramble", L"C:\\x"},
                      PathCase{"empty", L"", L"", L"", L"", L""}, PathCase{"blanks only", L"   ", L"", L"", L"", L""}),
    NamedByLabel());

// Only spaces are trimmed: tabs and quotation marks stay in the results. A forward slash does not
// separate folders, and of two trailing backslashes only the last is dropped from the folder.
INSTANTIATE_TEST_SUITE_P(
    Details, PathInfoTest,
    ::testing::Values(PathCase{"blanks around go", L"  C:\\x\\a.b  ", L"a.b", L"b", L"a", L"C:\\x"},
                      PathCase{"tabs around stay", L"\tC:\\x\\a.b\t", L"a.b\t", L"b\t", L"a", L"\tC:\\x"},
                      PathCase{"leading dot name is all extension", L"C:\\x\\.cfg", L".cfg", L"cfg", L"", L"C:\\x"},
                      PathCase{"quotation marks kept where they stand", L"\"C:\\Program Files\\Bramble\\Bramble.exe\"",
                               L"Bramble.exe\"", L"exe\"", L"Bramble", L"\"C:\\Program Files\\Bramble"},
                      PathCase{"only the backslash separates folders", L"C:/x/a.b", L"C:/x/a.b", L"b", L"C:/x/a", L""},
                      PathCase{"two backslashes at the end", L"C:\\x\\\\", L"", L"", L"", L"C:\\x\\"}),
    NamedByLabel());

// The caption joins the program name and the routine name; 16 is the standard stop-icon flag of a
// message box.
TEST(PathInfo, UnknownSelectorIsRefusedWithACriticalBox) {
    // A fresh recorder for each selector means each pass counts only its own box.
    for (const int32_t selector : {5, -1, 99}) {
        BoxRecorder recorder;
        EXPECT_EQ(PathInfo(L"C:\\x\\a.b", selector), L"");
        ASSERT_EQ(recorder.boxes.size(), 1u) << "selector " << selector;
        EXPECT_EQ(recorder.boxes[0], (RecordedBox{L"Parametro BackInfo sconosciuto", L"support_tests-PathInfo", 16}));
    }
}

// Empty or all-blank text returns "" before the selector is looked at, so an unknown selector
// raises no box here.
TEST(PathInfo, UnknownSelectorOnEmptyTextIsSilent) {
    BoxRecorder recorder;
    EXPECT_EQ(PathInfo(L"  ", 5), L"");
    EXPECT_EQ(PathInfo(L"", -1), L"");
    EXPECT_TRUE(recorder.boxes.empty());
}

// "C:\\" plus 32764 letters makes exactly 32767 characters, the largest signed 16-bit length, and
// still works. One more letter gives an empty result and one Overflow box with flag 0.
TEST(PathInfo, TextBeyondASigned16BitLengthTakesTheFailurePath) {
    const std::wstring longest = L"C:\\" + std::wstring(32767 - 3, L'a');
    const std::wstring tooLong = longest + L"a";
    BoxRecorder recorder;
    EXPECT_EQ(PathInfo(longest, kPathFolder), L"C:");
    EXPECT_TRUE(recorder.boxes.empty());

    EXPECT_EQ(PathInfo(tooLong, kPathFolder), L"");
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0], (RecordedBox{L"Overflow", L"support_tests.exe-TessCommon.PathInfo", 0}));
    // blanks around the text do not count
    EXPECT_EQ(PathInfo(L" " + longest + L" ", kPathFolder), L"C:");
}

// --- FixPath ----------------------------------------------------------------------------------

TEST(FixPath, AppendsOneBackslashOnlyWhereMissing) {
    // Input and expected output when no removal is asked; blanks are not trimmed, so " C:\\a "
    // gains its backslash after the trailing space.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L""}, {L"C:\\a", L"C:\\a\\"}, {L"C:\\a\\", L"C:\\a\\"}, {L"\\", L"\\"}, {L" C:\\a ", L" C:\\a \\"}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(FixPath(in, kFalse), out) << ToAnsi(in);
        // 1 behaves like kFalse: only the exact kTrue value takes the removing branch.
        EXPECT_EQ(FixPath(in, 1), out) << "only exactly -1 removes";
    }
    EXPECT_EQ(FixPath(L"C:\\a\\", kTrue), L"C:\\a");
    EXPECT_EQ(FixPath(L"C:\\a", kTrue), L"C:\\");
    EXPECT_EQ(FixPath(L"", kTrue), L"");
}

// --- FileExists and KillFile ------------------------------------------------------------------

DWORD Attributes(const std::wstring& path) { return GetFileAttributesA(ToAnsi(path).c_str()); }

// A fatal assertion inside a helper returns only from the helper, so the calling test goes on.
void SetAttributes(const std::wstring& path, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesA(ToAnsi(path).c_str(), attributes));
}

TEST(FileExists, CountsFilesOfEveryAttributeButNotFolders) {
    TempFolder folder;
    WriteFileBytes(folder.File(L"plain.txt"), "x");
    WriteFileBytes(folder.File(L"hidden.txt"), "x");
    WriteFileBytes(folder.File(L"system.txt"), "x");
    WriteFileBytes(folder.File(L"readonly.txt"), "x");
    // SetFileAttributes replaces the whole set, so system.txt is given both bits explicitly.
    SetAttributes(folder.File(L"hidden.txt"), FILE_ATTRIBUTE_HIDDEN);
    SetAttributes(folder.File(L"system.txt"), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    SetAttributes(folder.File(L"readonly.txt"), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(CreateDirectoryA(ToAnsi(folder.File(L"sub")).c_str(), nullptr));

    for (const wchar_t* name : {L"plain.txt", L"hidden.txt", L"system.txt", L"readonly.txt"}) {
        EXPECT_EQ(FileExists(folder.File(name)), kTrue) << ToAnsi(name);
    }
    EXPECT_EQ(FileExists(folder.File(L"sub")), kFalse);
    EXPECT_EQ(FileExists(folder.File(L"missing.txt")), kFalse);
    // A path through a missing folder gives kFalse rather than an error.
    EXPECT_EQ(FileExists(folder.File(L"nofolder\\plain.txt")), kFalse);
    EXPECT_EQ(FileExists(L"   "), kFalse);
    EXPECT_EQ(FileExists(L""), kFalse);
    // Characters not allowed in Windows paths also give kFalse.
    EXPECT_EQ(FileExists(L"Q:\\\x01<>|"), kFalse);
    // The attributes go back to normal so that no hidden, system or read-only file is left behind.
    for (const wchar_t* name : {L"hidden.txt", L"system.txt", L"readonly.txt"}) {
        SetAttributes(folder.File(name), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(KillFile, DeletesResettingAttributesOnlyWhenAsked) {
    TempFolder folder;
    const std::wstring readOnly = folder.File(L"readonly.txt");
    WriteFileBytes(readOnly, "x");
    SetAttributes(readOnly, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

    // With kFalse the read-only file is not deleted and a non-zero Windows error number comes
    // back.
    EXPECT_NE(KillFile(readOnly, kFalse), 0);
    EXPECT_NE(Attributes(readOnly), INVALID_FILE_ATTRIBUTES) << "a read-only file stays without the reset";

    // Success is 0, and the file is then gone.
    EXPECT_EQ(KillFile(readOnly, 1), 0) << "any non-zero flag resets the attributes";
    EXPECT_EQ(Attributes(readOnly), INVALID_FILE_ATTRIBUTES);
}

TEST(KillFile, MissingFileIsAFailureNumber) {
    TempFolder folder;
    // The result is the Windows error number, the same for either flag.
    EXPECT_EQ(KillFile(folder.File(L"missing.txt"), kTrue), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(KillFile(folder.File(L"missing.txt"), kFalse), ERROR_FILE_NOT_FOUND);
    // A missing folder only has to give some non-zero number.
    EXPECT_NE(KillFile(folder.File(L"nofolder\\missing.txt"), kTrue), 0);
}

TEST(KillFile, FileInUseStaysAndGivesItsNumber) {
    TempFolder folder;
    const std::wstring path = folder.File(L"busy.txt");
    WriteFileBytes(path, "old");
    {
        // Share mode 0 opens the file exclusively, so deletion fails while the handle lives; the
        // block closes it before the content check.
        const UniqueFile held(CreateFileA(ToAnsi(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(KillFile(path, kTrue), ERROR_SHARING_VIOLATION);
    }
    EXPECT_EQ(ReadFileBytes(path), "old");
}

// --- Pause ------------------------------------------------------------------------------------

TEST(Pause, SleepsOnlyForPositiveTimes) {
    // Zero and negative times reach no sleep; positive ones arrive in order with their values
    // unchanged.
    SleepRecorder recorder;
    Pause(0);
    Pause(-5);
    Pause(3000);
    Pause(1);
    EXPECT_EQ(recorder.sleeps, (std::vector<int32_t>{3000, 1}));
}

TEST(Pause, RealPauseBlocksTheThread) {
    const DWORD start = GetTickCount();
    Pause(120);
    // Allowing 100 rather than 120 leaves room for the coarse resolution of GetTickCount, and the
    // unsigned subtraction stays right across a wrap of the counter.
    EXPECT_GE(GetTickCount() - start, 100u);
}

// --- SetBusyPointer ---------------------------------------------------------------------------

struct PointerRecorder : PointerTarget {
    // The pointer codes received, in call order.
    std::vector<int32_t> codes;
    void SetMousePointer(int32_t code) override { codes.push_back(code); }
};

TEST(SetBusyPointer, HourglassForAnyNonZeroFlagOnTheTarget) {
    PointerRecorder target;
    SetBusyPointer(kTrue, &target);
    SetBusyPointer(1, &target);
    SetBusyPointer(kFalse, &target);
    // Any non-zero flag sends 11 and zero sends 0.
    EXPECT_EQ(target.codes, (std::vector<int32_t>{11, 11, 0}));
    EXPECT_EQ(ApplicationMousePointer(), kPointerDefault) << "a target leaves the application pointer alone";
}

TEST(SetBusyPointer, WithoutTargetSetsTheApplicationPointer) {
    // Without a target the flag 2 also counts as busy, and both the application's pointer value
    // and the real cursor change.
    SetBusyPointer(2);
    EXPECT_EQ(ApplicationMousePointer(), kPointerHourglass);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
    SetBusyPointer(kFalse);
    EXPECT_EQ(ApplicationMousePointer(), kPointerDefault);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

// --- System folders ---------------------------------------------------------------------------

bool IsFolder(const std::wstring& path) {
    // INVALID_FILE_ATTRIBUTES is checked first because it has every bit set,
    // FILE_ATTRIBUTE_DIRECTORY included.
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Lowercasing each character makes the folder comparisons below ignore case.
std::wstring Lower(std::wstring text) {
    for (auto& c : text)
        c = static_cast<wchar_t>(towlower(c));
    return text;
}

TEST(SystemFolders, AreExistingFoldersEndingInABackslash) {
    const std::wstring system = GetSystemFolder();
    const std::wstring windows = GetWindowsFolder();
    ASSERT_FALSE(system.empty());
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(system.back(), L'\\');
    EXPECT_EQ(windows.back(), L'\\');
    EXPECT_TRUE(IsFolder(system));
    EXPECT_TRUE(IsFolder(windows));
    EXPECT_EQ(Lower(windows), L"c:\\windows\\");
    // The release is a 32-bit program: its system folder is the 32-bit one, and so is its twin's.
    EXPECT_EQ(Lower(system), L"c:\\windows\\syswow64\\");
}

// --- OpenWebSite ------------------------------------------------------------------------------

TEST(OpenWebSite, HandsTheBuiltInAddressToTheShell) {
    TempFolder folder;
    const std::wstring outFile = folder.File(L"browser.txt");
    {
        RecordingBrowser browser(outFile);
        OpenWebSite();
        // The recorder gives its file this name once it has written it.
        WaitUntil([&] { return Attributes(outFile) != INVALID_FILE_ATTRIBUTES; });
    }
    ASSERT_NE(Attributes(outFile), INVALID_FILE_ATTRIBUTES) << "the shell started no browser";
    // The recorder writes the address it was given followed by a newline, so the file must hold
    // exactly WebSiteAddress.
    EXPECT_EQ(ReadFileBytes(outFile), ToAnsi(WebSiteAddress()) + "\n");
    // rfind from position 0 can only match at the start, so this checks that the address begins
    // with "http".
    EXPECT_EQ(WebSiteAddress().rfind(L"http", 0), 0u);
}

}  // namespace
