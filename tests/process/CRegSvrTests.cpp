/*
 * Tests CRegSvr, which starts the system regsvr32 to register or unregister a component and
 * returns the id of the started process. The component is regsvr_mark.dll, copied into a fresh
 * temporary folder; when it runs, it appends one tab-separated line to the file named by
 * BRAMBLE_REGSVR_MARK, and ReadMarks splits those lines into fields. RegistrationTest sets that
 * variable before each test and removes it afterwards. Finish waits for every started tool and
 * ends it if it is still running, so no test leaves a process behind.
 */
#include <gtest/gtest.h>

#include "process/CRegSvr.h"
#include "support/AnsiText.h"
#include "support/Failure.h"
#include "tests/common/TestSupport.h"
#include "tests/common/ProcessFixture.h"

namespace {

std::string SystemFolder() {
    char folder[MAX_PATH];
    // GetSystemDirectoryA returns the length without the terminator, so building the string from
    // that length leaves no trailing NUL; a failing call returns 0 and gives an empty string.
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder, length);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // Converts through unsigned char because tolower on a negative char value is undefined.
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The marks the component left (one line each): what, host program, command line, flags, show.
std::vector<std::vector<std::string>> ReadMarks(const std::wstring& path) {
    std::vector<std::vector<std::string>> marks;
    // No mark file means the component never ran, and the tests read that as an empty list.
    if (GetFileAttributesA(ToAnsi(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
        return marks;
    }
    const std::string text = ReadFileBytes(path);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // With no further newline, `end` is npos and substr takes the rest of the text.
        const std::string line = text.substr(start, end - start);
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
            fields.push_back(line.substr(from, tab - from));
        }
        // The last field is whatever follows the final tab; for example, "a\tb\n" gives one mark
        // {"a", "b"}.
        fields.push_back(line.substr(from));
        marks.push_back(fields);
        // A trailing newline ends the loop without adding an empty mark.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return marks;
}

// A copy of the marking component in `folder`, and the mark file it writes to.
class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A mark path inside the per-test folder keeps marks from different tests apart.
        mark_ = folder_.File(L"mark.txt");
        SetEnvironmentVariableA("BRAMBLE_REGSVR_MARK", ToAnsi(mark_).c_str());
    }
    void TearDown() override { SetEnvironmentVariableA("BRAMBLE_REGSVR_MARK", nullptr); }

    std::wstring Component(const std::wstring& subfolder) {
        const std::wstring where = folder_.File(subfolder);
        // The result is ignored: a folder that already exists is fine.
        CreateDirectoryA(ToAnsi(where).c_str(), nullptr);
        const std::wstring path = where + L"\\mark.dll";
        // FALSE lets the copy overwrite a component copied earlier to the same place.
        EXPECT_TRUE(CopyFileA(ToAnsi(TestBinFolder() + L"regsvr_mark.dll").c_str(), ToAnsi(path).c_str(), FALSE));
        return path;
    }

    // Waits for the tool the call started, then ends it if it is still there.
    static void Finish(int32_t processId) {
        EXPECT_TRUE(WaitForProcessById(static_cast<DWORD>(processId), kPatienceMs));
        // Ends the tool if it is still there after the wait, so a tool stuck on a dialog cannot
        // outlive the test.
        EndProcessById(static_cast<DWORD>(processId));
    }

    TempFolder folder_;
    std::wstring mark_;
};

TEST_F(RegistrationTest, RegistersAndUnregistersSilentlyThroughTheSystemTool) {
    const std::wstring component = Component(L"plain");
    CRegSvr regSvr;
    const int32_t registering = regSvr.RegSvr(component);
    EXPECT_GT(registering, 0);
    Finish(registering);
    const int32_t unregistering = regSvr.UnRegSvr(component);
    EXPECT_GT(unregistering, 0);
    // Each call starts a tool process of its own.
    EXPECT_NE(unregistering, registering);
    Finish(unregistering);

    const auto marks = ReadMarks(mark_);
    ASSERT_EQ(marks.size(), 2u);
    // Paths are compared in lowercase because the recorded path's case may differ from the system
    // folder's.
    const std::string tool = Lower(SystemFolder() + "\\regsvr32.exe");
    // "/s" runs silently and "/u" unregisters; the component path is passed exactly as given,
    // without added quotes.
    const std::string expectedCommands[] = {"regsvr32 /s " + ToAnsi(component), "regsvr32 /u /s " + ToAnsi(component)};
    const char* expectedWhat[] = {"register", "unregister"};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(marks[i].size(), 5u);
        EXPECT_EQ(marks[i][0], expectedWhat[i]);
        EXPECT_EQ(Lower(marks[i][1]), tool);
        EXPECT_EQ(marks[i][2], expectedCommands[i]);
        // STARTF_USESHOWWINDOW together with SW_HIDE: the tool is started hidden.
        EXPECT_EQ(marks[i][3], std::to_string(STARTF_USESHOWWINDOW));
        EXPECT_EQ(marks[i][4], std::to_string(SW_HIDE));
    }
}

TEST_F(RegistrationTest, APathWithBlanksIsSplitUnlessTheCallerQuotesIt) {
    const std::wstring component = Component(L"with blanks");
    CRegSvr regSvr;
    // The unquoted path with a blank reaches the tool split into two arguments, so the component
    // never loads and leaves no mark; Finish still waits for the tool.
    Finish(regSvr.RegSvr(component));
    EXPECT_TRUE(ReadMarks(mark_).empty());

    // A path the caller has already quoted is passed through unchanged and loads.
    Finish(regSvr.RegSvr(L"\"" + component + L"\""));
    const auto marks = ReadMarks(mark_);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0][2], "regsvr32 /s \"" + ToAnsi(component) + "\"");
}

TEST_F(RegistrationTest, UnregisteringAFileNeverRegisteredStillStartsTheTool) {
    CRegSvr regSvr;
    // The tool is started whether or not the file exists; because nothing loads, no mark is
    // written.
    const int32_t id = regSvr.UnRegSvr(folder_.File(L"never-there.dll"));
    EXPECT_GT(id, 0);
    Finish(id);
    EXPECT_TRUE(ReadMarks(mark_).empty());
}

TEST_F(RegistrationTest, AToolPlantedInTheCurrentFolderIsNeverStarted) {
    const std::wstring component = Component(L"plain");
    // any program of that name would do: had it been started, no mark would be left
    const std::wstring planted = folder_.File(L"regsvr32.exe");
    ASSERT_TRUE(CopyFileA(ToAnsi(TestBinFolder() + L"record_args.exe").c_str(), ToAnsi(planted).c_str(), FALSE));
    char previous[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, previous);
    // The current folder holds the planted copy while RegSvr runs.
    ASSERT_TRUE(SetCurrentDirectoryA(ToAnsi(folder_.Path()).c_str()));
    int32_t id = 0;
    try {
        id = CRegSvr().RegSvr(component);
    } catch (...) {
    }
    SetCurrentDirectoryA(std::string(previous, length).c_str());
    ASSERT_GT(id, 0);
    Finish(id);
    const auto marks = ReadMarks(mark_);
    ASSERT_EQ(marks.size(), 1u);
    // The mark records the system folder's regsvr32 as its host, not the planted copy.
    EXPECT_EQ(Lower(marks[0][1]), Lower(SystemFolder() + "\\regsvr32.exe"));
}

TEST(RegSvr, AStartThatFailsRaisesAFailure) {
    // beyond the longest command line Windows accepts
    try {
        const int32_t id = CRegSvr().RegSvr(std::wstring(40000, L'a'));
        // Should the start succeed after all, the process is ended so it does not outlive the
        // test.
        EndProcessById(static_cast<DWORD>(id));
        ADD_FAILURE() << "started";
    } catch (const Failure& failure) {
        EXPECT_NE(failure.Number(), 0);
    }
}

}  // namespace
