/*
 * Turns the program's command line into CommandLineOptions, and supplies the usage text and the
 * meaning of each exit code for the log. ParseCommandLine scans the line once. Each word that
 * begins with "/" at the start or after a blank is handed to TakeSwitch. Every other character is
 * gathered into a remainder, which selects silent mode only when it is the single word "silent".
 */
#include "app/CommandLine.h"

#include "app/Constants.h"
#include "support/AnsiText.h"
#include "support/TessCommon.h"

namespace {

// Takes one switch (without its "/") into `options`; what is wrong with it, or "".
std::wstring TakeSwitch(const std::wstring& word, CommandLineOptions& options) {
    // The name is everything before the first "=", or the whole word when there is none; substr
    // with npos takes the rest. For example, "LOG=x.txt" gives the name "log".
    const size_t equals = word.find(L'=');
    const std::wstring name = LowerCase(word.substr(0, equals));
    if (name == L"log") {
        // A bare "/log" leaves the file empty, so it is refused just like "/log=" or a name made
        // only of blanks.
        const std::wstring file = equals == std::wstring::npos ? std::wstring() : Unquoted(word.substr(equals + 1));
        if (TrimBlanks(file).empty()) {
            return L"/log needs a file name: /log=<file>";
        }
        options.logFile = file;
        return {};
    }
    // The other switches take no value, so "/quiet=1" falls through to the unknown-switch message.
    if (equals == std::wstring::npos) {
        if (name == L"quiet") {
            options.quiet = true;
            return {};
        }
        if (name == L"norestart") {
            options.noRestart = true;
            return {};
        }
        if (name == L"?" || name == L"help") {
            options.help = true;
            return {};
        }
    }
    // The word is quoted as typed, in its own letter case.
    return L"Unknown switch /" + word;
}

}  // namespace

CommandLineOptions ParseCommandLine(const std::wstring& commandLine) {
    CommandLineOptions options;
    std::wstring remainder;
    size_t at = 0;
    while (at < commandLine.size()) {
        // A "/" inside a word, as in "a/b", is not a switch and stays in the remainder.
        const bool wordStart = at == 0 || commandLine[at - 1] == L' ';
        if (!wordStart || commandLine[at] != L'/') {
            remainder += commandLine[at++];
            continue;
        }
        // A switch runs to the next blank outside quotation marks.
        size_t end = at + 1;
        bool quoted = false;
        // Each quotation mark flips the quoted state, so /log="my log.txt" stays one word up to
        // the blank after its closing quote.
        while (end < commandLine.size() && (quoted || commandLine[end] != L' ')) {
            quoted ^= commandLine[end] == L'"';
            ++end;
        }
        const std::wstring word = commandLine.substr(at + 1, end - at - 1);
        // Every switch is taken, so that a log asked for tells what was wrong with the others.
        const std::wstring wrong = TakeSwitch(word, options);
        // Only the first error is kept, while every later switch is still applied.
        if (options.error.empty()) {
            options.error = wrong;
        }
        // The blank that ended the switch goes into the remainder on the next pass. For "silent
        // /quiet", the remainder is "silent " and the trim in IsSilentCommandLine removes the
        // blank.
        at = end;
    }
    // /quiet implies silent even when the word "silent" is absent.
    options.silent = options.quiet || IsSilentCommandLine(remainder);
    return options;
}

bool IsSilentCommandLine(const std::wstring& commandLine) { return LowerCase(TrimBlanks(commandLine)) == L"silent"; }

std::wstring UsageText() {
    return L"Uso: BrambleUpd.exe [silent] [/quiet] [/norestart] [/log=<file>] [/?]\r\n"
           L"\r\n"
           L"(nessun argomento)\tmostra la finestra; l'aggiornamento parte con \"Aggiorna\".\r\n"
           L"silent\t\taggiorna subito, senza finestra; ogni messaggio attende OK.\r\n"
           L"/quiet\t\taggiorna subito, senza finestra né messaggi; l'esito è il codice di uscita.\r\n"
           L"/norestart\t\tal termine non avvia di nuovo Bramble.\r\n"
           L"/log=<file>\taggiunge al file il resoconto dell'esecuzione; con /quiet senza /log:\r\n"
           L"\t\t%TEMP%\\BrambleUpd.log.\r\n"
           L"/? oppure /help\tmostra questo aiuto.\r\n"
           L"\r\n"
           L"Codici di uscita:\r\n"
           L"0\taggiornamento eseguito\r\n"
           L"1\taggiornamento non riuscito: nulla è stato modificato\r\n"
           L"2\tnessuna installazione di Bramble trovata\r\n"
           L"3\tversione installata troppo bassa per questo aggiornamento\r\n"
           L"4\tversione installata più recente di questo aggiornamento\r\n"
           L"5\tfinestra chiusa senza aggiornare\r\n"
           L"6\taggiornamento eseguito, ma Bramble non è stato avviato di nuovo\r\n"
           L"7\tun altro aggiornamento è già in corso su questo computer\r\n"
           L"87\triga di comando non valida: nulla è stato fatto";
}

// Codes outside ExitCode come back as "unknown".
std::wstring ExitCodeMeaning(int exitCode) {
    switch (exitCode) {
        case kExitUpgraded:
            return L"upgraded";
        case kExitFailed:
            return L"the upgrade failed, nothing was changed";
        case kExitNoInstallation:
            return L"no installed Bramble found";
        case kExitVersionTooLow:
            return L"installed version below the range: refused";
        case kExitVersionTooHigh:
            return L"installed version above the range: refused";
        case kExitNotRun:
            return L"the window was closed without upgrading";
        case kExitUpgradedNotStarted:
            return L"upgraded, Bramble could not be started again";
        case kExitAlreadyRunning:
            return L"another upgrade was under way: nothing done";
        case kExitBadCommandLine:
            return L"command line not understood: nothing done";
        default:
            return L"unknown";
    }
}
