#pragma once
// The command line: the switches of unattended deployment and the word that selects silent mode.
// Words that begin with "/" are switches, in any letter case and any order; they are taken out
// first, and what remains selects silent mode when it is the single word "silent".
#include <optional>
#include <string>

struct CommandLineOptions {
    bool silent = false;                  // "silent", or /quiet: the procedure at once, without the window
    bool quiet = false;                   // /quiet: not a single message box either; the outcome is the exit code
    bool noRestart = false;               // /norestart: Bramble is not started again at the end
    bool help = false;                    // /? or /help
    std::optional<std::wstring> logFile;  // /log=<file>
    std::wstring error;                   // what is wrong with the command line; "" when nothing
};

CommandLineOptions ParseCommandLine(const std::wstring& commandLine);
// True for the single word "silent", in any letter case, with blanks around it.
bool IsSilentCommandLine(const std::wstring& commandLine);

// Every switch and every exit code, as the usage box shows it.
std::wstring UsageText();
// What an exit code means, for the log.
std::wstring ExitCodeMeaning(int exitCode);
