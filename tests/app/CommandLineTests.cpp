// The command line: the switches of unattended deployment taken out first, what remains selecting
// silent mode; and the whole program run in-process for each kind of command line, its boxes and
// pauses recorded, to see the mode, the log and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Constants.h"
#include "app/FMain.h"
#include "support/AnsiText.h"
#include "tests/common/ExpectedBoxes.h"
#include "tests/common/SampleInstallation.h"
#include "tests/common/TestSupport.h"

namespace {

// One command line and what ParseCommandLine must give for it. logFile is compared through
// value_or(L""), so an empty expected string means no log file was parsed. error stands for a
// non-empty error text.
struct ParseCase {
    const char* label;
    std::wstring line;
    bool silent;
    bool quiet;
    bool noRestart;
    bool help;
    std::wstring logFile;  // "" for none
    bool error;
};

// Each ParseCase runs as its own test, named by NamedByLabel from its label.
class ParseCommandLineTest : public testing::TestWithParam<ParseCase> {};

// All six results are checked for every case, so a switch that sets a flag it should not fails
// even when the flag under test is right.
TEST_P(ParseCommandLineTest, TakesTheSwitchesOutAndLetsTheRestDecideTheMode) {
    const ParseCase& c = GetParam();
    const CommandLineOptions options = ParseCommandLine(c.line);
    EXPECT_EQ(options.silent, c.silent);
    EXPECT_EQ(options.quiet, c.quiet);
    EXPECT_EQ(options.noRestart, c.noRestart);
    EXPECT_EQ(options.help, c.help);
    EXPECT_EQ(options.logFile.value_or(L""), c.logFile);
    // Streaming the error text shows the parser's own message when a case fails.
    EXPECT_EQ(!options.error.empty(), c.error) << ToAnsi(options.error);
}

// Read together, the cases set these rules. Silent mode needs "silent" to be the only word left
// after the switches are taken out, so "silent x" stays interactive while /norestart is still
// taken. /quiet sets silent as well as quiet. Switches ignore case and may come in any order. Only
// a leading slash makes a switch, so "sil/ent" and "-silent" are plain words. An unknown switch, a
// value on a switch that takes none, and /log with no file or an empty one are errors, yet the
// flags from the other words still hold.
INSTANTIATE_TEST_SUITE_P(
    Switches, ParseCommandLineTest,
    testing::Values(ParseCase{"nothing", L"", false, false, false, false, L"", false},
                    ParseCase{"silent alone", L"silent", true, false, false, false, L"", false},
                    ParseCase{"silent with a log after it", L"silent /log=\"C:\\x.log\"", true, false, false, false,
                              L"C:\\x.log", false},
                    ParseCase{"log before silent, unquoted", L"/LOG=C:\\x.log SILENT", true, false, false, false,
                              L"C:\\x.log", false},
                    ParseCase{"quoted log with blanks", L"/log=\"C:\\Deploy logs\\Bramble Upd.log\" silent", true,
                              false, false, false, L"C:\\Deploy logs\\Bramble Upd.log", false},
                    ParseCase{"silent and another word stays interactive", L"silent x /norestart", false, false, true,
                              false, L"", false},
                    ParseCase{"quiet is silent", L"/Quiet", true, true, false, false, L"", false},
                    ParseCase{"quiet, no restart, log, any order", L"/NoRestart /log=q.log /QUIET", true, true, true,
                              false, L"q.log", false},
                    ParseCase{"question mark", L"/?", false, false, false, true, L"", false},
                    ParseCase{"help in capitals with silent", L"silent /HELP", true, false, false, true, L"", false},
                    ParseCase{"unknown switch", L"silent /silent", true, false, false, false, L"", true},
                    ParseCase{"switch with a value it does not take", L"/quiet=yes", false, false, false, false, L"",
                              true},
                    ParseCase{"log without a file", L"/log silent", true, false, false, false, L"", true},
                    ParseCase{"log with an empty file", L"/log=\"\" /quiet", true, true, false, false, L"", true},
                    ParseCase{"a slash inside a word is no switch", L"sil/ent", false, false, false, false, L"", false},
                    ParseCase{"hyphen is no switch", L"-silent", false, false, false, false, L"", false}),
    NamedByLabel());

// The whole program for a command line, in-process: boxes recorded, pauses skipped.
struct ProgramRun {
    // The code RunProgram returned.
    int exitCode;
    // The boxes in the order they were shown during the run.
    std::vector<RecordedBox> boxes;
};

// Both recorders stay alive across the whole RunProgram call, so every box and pause of the run is
// caught; the boxes are copied out before the recorders go out of scope.
ProgramRun RunWholeProgram(const std::wstring& commandLine) {
    BoxRecorder boxes;
    const SleepRecorder pauses;
    const int exitCode = RunProgram(commandLine);
    return {exitCode, boxes.boxes};
}

// Log lines hold more text around each expected message, so the checks look for substrings.
bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// With no installation registered, each command line's mode shows in its boxes, its log and its
// exit code.
TEST(WholeProgram, EachCommandLineRunsItsModeWritesItsLogAndEndsWithItsCode) {
    // With the installation unregistered, a run ends with kExitNoInstallation unless its command
    // line stops it first, as help and bad switches do.
    const SampleInstallation installation;
    installation.Unregister();
    TempFolder logs;
    const std::wstring log = logs.File(L"run log.log");
    struct Case {
        const char* label;
        std::wstring line;
        int exitCode;
        std::vector<RecordedBox> boxes;  // also the messages the log must hold
        // Whether the file at `log` must exist after the run: plain silent names no log, and "/log
        // /quiet" gives no file to write.
        bool logged;
    };
    // The box /? shows: the usage text under the program title, with icon 64.
    const RecordedBox usage{UsageText(), kTitle, 64};
    const std::vector<Case> cases = {
        {"silent", L"silent", kExitNoInstallation, {kM1, M7(ERROR_FILE_NOT_FOUND, L"Bramble.exe"), kM8}, false},
        {"silent with a quoted log",
         L"SILENT /log=\"" + log + L"\"",
         kExitNoInstallation,
         {kM1, M7(ERROR_FILE_NOT_FOUND, L"Bramble.exe"), kM8},
         true},
        {"quiet with a log: no box at all", L"/log=\"" + log + L"\" /quiet", kExitNoInstallation, {}, true},
        {"quiet, not restarting: nothing to start",
         L"/quiet /norestart /log=\"" + log + L"\"",
         kExitNoInstallation,
         {},
         true},
        {"help", L"/? /log=\"" + log + L"\"", kExitUpgraded, {usage}, true},
        {"unknown switch",
         L"silent /fast /log=\"" + log + L"\"",
         kExitBadCommandLine,
         {{L"Unknown switch /fast\r\n\r\n" + UsageText(), kTitle, 48}},
         true},
        {"log without a file", L"/log /quiet", kExitBadCommandLine, {}, false},
    };
    for (const Case& c : cases) {
        // Every logging case names the same file, so deleting it first keeps a case that expects
        // no log from finding the previous case's file.
        DeleteFileA(ToAnsi(log).c_str());
        const ProgramRun run = RunWholeProgram(c.line);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.label;
        EXPECT_EQ(run.boxes, c.boxes) << c.label;
        // Only the file's existence is tested here, so even an empty log counts as written.
        const bool written = GetFileAttributesA(ToAnsi(log).c_str()) != INVALID_FILE_ATTRIBUTES;
        EXPECT_EQ(written, c.logged) << c.label;
        if (written) {
            const std::wstring text = ReadUtf8File(log);
            // A log holds the command line in quotes exactly as passed, and the exit code with the
            // meaning ExitCodeMeaning gives it.
            EXPECT_TRUE(Contains(text, L"Command line: \"" + c.line + L"\"")) << c.label;
            EXPECT_TRUE(
                Contains(text, L"Exit code " + std::to_wstring(c.exitCode) + L": " + ExitCodeMeaning(c.exitCode)))
                << c.label;
        }
    }
    // In quiet mode each message goes to the log instead, with its icon.
    RunWholeProgram(L"/quiet /log=\"" + log + L"\"");
    // The quiet cases above showed no box, so this checks that the message a silent run shows as a
    // box is written to the log, with its icon number and kind.
    EXPECT_TRUE(
        Contains(ReadUtf8File(log), L"Message (icon 64, information): Non è stata trovata nessuna installazione"));
}

// A quiet run without /log writes its log in the user's temporary folder.
TEST(WholeProgram, AQuietRunWithoutALogSwitchLogsInTheTemporaryFolder) {
    // GetTempPathA returns 0 on failure; its path ends with a backslash, so the file name is
    // appended directly.
    char folder[MAX_PATH + 1];
    ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
    const std::wstring log = FromAnsi(folder) + L"BrambleUpd.log";
    // The log is removed before and after the run, so the check reads only this run's log and
    // nothing is left in the shared temporary folder.
    DeleteFileA(ToAnsi(log).c_str());
    const SampleInstallation installation;
    installation.Unregister();
    EXPECT_EQ(RunWholeProgram(L"/quiet").exitCode, kExitNoInstallation);
    // This wording relies on kExitNoInstallation being 2, the code checked just above.
    EXPECT_TRUE(Contains(ReadUtf8File(log), L"Exit code 2"));
    DeleteFileA(ToAnsi(log).c_str());
}

// A log that cannot be written (a folder stands at its path) does not change the run.
TEST(WholeProgram, ALogThatCannotBeWrittenChangesNothing) {
    TempFolder logs;
    // A folder standing at the log's path keeps the file from being created.
    ASSERT_TRUE(CreateDirectoryA(ToAnsi(logs.File(L"taken.log")).c_str(), nullptr));
    const SampleInstallation installation;
    installation.Unregister();
    const ProgramRun run = RunWholeProgram(L"/quiet /log=\"" + logs.File(L"taken.log") + L"\"");
    // The same code and the same absence of boxes as a quiet run whose log is written: the failed
    // log neither shows a box nor changes the exit code.
    EXPECT_EQ(run.exitCode, kExitNoInstallation);
    EXPECT_TRUE(run.boxes.empty());
}

}  // namespace
