// The built BrambleUpd.exe run as a process of its own, in both modes, against a sample
// installation: its boxes are acknowledged and recorded by box_clicker, and what it did is read
// back from the real files, registry, processes and named event.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include "app/Constants.h"
#include "support/AnsiText.h"
#include "support/CRegistry.h"
#include "support/Handles.h"
#include "support/TessCommon.h"
#include "tests/common/ProcessFixture.h"
#include "tests/common/TestSupport.h"

namespace {

// --- the boxes BrambleUpd shows ------------------------------------------------------------------

const std::wstring kTitle(kAppTitle);
RecordedBox M2(const std::wstring& v) {
    return {L"La versione installata su questo computer (" + v +
                L") è troppo bassa per essere aggiornata con questo upgrade.\r\n"
                L"Prelevare l'aggiornamento appropriato alla versione installata.",
            kTitle, 48};
}
RecordedBox M3(const std::wstring& v) {
    return {L"Questo aggiornamento è meno recente della versione installata (" + v +
                L")\r\ne non può quindi essere utilizzato.",
            kTitle, 48};
}
const RecordedBox kM4{L"Assicurarsi che l'applicazione da aggiornare sia attualmente chiusa.", kTitle, 0};
const RecordedBox kM5{L"Aggiornamento concluso con successo.", kTitle, 64};
const RecordedBox kM6{L"Aggiornamento concluso con successo.\r\nPer verificare l'upgrade lanciare il programma e\r\n"
                      L"controllare la versione del pacchetto nel menu 'Informazioni su'.",
                      kTitle, 64};
const RecordedBox kM8{L"Aggiornamento non effettuato.", kTitle, 64};

// How long a whole run may take: its own pauses add up to about ten seconds.
constexpr DWORD kRunLimitMs = 60000;

// A path of the build machine ("/work/...") as Wine sees it: drive Z: is the root.
std::wstring OnDriveZ(const std::string& path) {
    std::wstring result = L"Z:" + FromAnsi(path);
    for (wchar_t& c : result) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return result;
}

std::wstring Unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return FromAnsi(out);
}

// The lines box_clicker wrote: "title <tab> icon <tab> text".
std::vector<RecordedBox> ReadBoxes(const std::wstring& path) {
    std::vector<RecordedBox> boxes;
    std::ifstream in(ToAnsi(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find('\t');
        const size_t second = line.find('\t', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            ADD_FAILURE() << "box line not understood: " << line;
            continue;
        }
        boxes.push_back({Unescaped(line.substr(second + 1)), Unescaped(line.substr(0, first)),
                         static_cast<uint32_t>(std::stoul(line.substr(first + 1, second - first - 1)))});
    }
    return boxes;
}

// --- the package's files -------------------------------------------------------------------------

struct PayloadFile {
    int number;
    std::wstring kind;
    std::wstring name;
    std::string content;  // the release file in the payload folder
};

// The manifest's entries with the release files they name.
std::vector<PayloadFile> ReleaseFiles() {
    std::vector<PayloadFile> files;
    std::ifstream in(ToAnsi(OnDriveZ(BRAMBLEUPD_PAYLOAD_MANIFEST)), std::ios::binary);
    const std::regex entryLine(R"(^\s*([0-9]+)[ \t]+([^,]*),(.*?)\s*$)");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch match;
        if (line.empty() || line[0] == '#' || !std::regex_match(line, match, entryLine)) {
            continue;
        }
        const std::wstring name = FromAnsi(match[3].str());
        files.push_back({std::stoi(match[1]), FromAnsi(match[2].str()), name,
                         ReadFileBytes(OnDriveZ(BRAMBLEUPD_PAYLOAD_DIR) + L"\\" + name)});
    }
    return files;
}

const std::vector<PayloadFile>& Release() {
    static const std::vector<PayloadFile> files = ReleaseFiles();
    return files;
}

// The content a destination holds before the upgrade.
std::string OldContent(const PayloadFile& file) {
    if (file.name == L"Bramble.exe") {
        return ReadFileBytes(OnDriveZ(BRAMBLEUPD_SAMPLE_INSTALLED_BRAMBLE));
    }
    if (file.name == L"BmSvr.exe") {
        // The server of the old release must run, so it is the sample server with some bytes after
        // its image, which the loader does not look at.
        return file.content + "old release";
    }
    return "old " + ToAnsi(file.name) + " of release 2.1.1";
}

// --- a sample installation -----------------------------------------------------------------------

const std::wstring kAppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Bramble.exe";

// Ends every process whose program lies in `folder` (such as the Bramble a silent run starts).
void EndProcessesIn(const std::wstring& folder) {
    const UniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    const std::wstring prefix = LowerCase(folder);
    for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
        const UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        char image[MAX_PATH];
        DWORD length = MAX_PATH;
        if (process && QueryFullProcessImageNameA(process.Get(), 0, image, &length) &&
            LowerCase(FromAnsi(std::string_view(image, length))).starts_with(prefix)) {
            EndProcessById(entry.th32ProcessID);
        }
    }
}

// An installed Bramble of release 2.1.1 in a folder with blanks in its path, registered under App
// Paths, with an old file at every destination of the package but PackVer.dat (so the version
// comes from Bramble.exe, 2.1.0.1). Everything the runs wrote is removed when it goes.
class Installation {
public:
    Installation() : folder_(temp_.File(L"Program Files (x86)\\Bramble Suite\\")) {
        CreateDirectoryA(ToAnsi(temp_.File(L"Program Files (x86)")).c_str(), nullptr);
        CreateDirectoryA(ToAnsi(folder_).c_str(), nullptr);
        for (const PayloadFile& file : Release()) {
            if (file.name != L"PackVer.dat") {
                WriteFileBytes(Destination(file), OldContent(file));
            }
        }
        EXPECT_EQ(CRegistry().WriteString(kHKeyLocalMachine, kAppPathsKey, L"", File(L"Bramble.exe")), 0);
    }
    ~Installation() {
        CRegistry().DeleteRegNodes(kHKeyLocalMachine, kAppPathsKey);
        EndProcessesIn(folder_);
        for (const PayloadFile& file : Release()) {
            if (file.kind != L"app") {
                RemoveTree(Destination(file));
            }
        }
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::wstring& Folder() const { return folder_; }
    std::wstring File(const std::wstring& name) const { return folder_ + name; }
    std::wstring Destination(const PayloadFile& file) const {
        const std::wstring folder = file.kind == L"sys" ? GetSystemFolder() : file.kind == L"win" ? GetWindowsFolder() : folder_;
        return folder + file.name;
    }

private:
    TempFolder temp_;
    std::wstring folder_;
};

// --- running the package -------------------------------------------------------------------------

struct RunOutcome {
    std::vector<RecordedBox> boxes;
    DWORD exitCode = STILL_ACTIVE;
};

// Runs BrambleUpd.exe with `arguments`, box_clicker acknowledging its boxes (and, when asked,
// clicking the update button first). A run that does not end in time is ended by the test.
RunOutcome RunPackage(const std::wstring& arguments, bool clickUpdate) {
    TempFolder work;
    const std::wstring boxFile = work.File(L"boxes.txt");
    RunOutcome outcome;
    FixtureProcess package(OnDriveZ(BRAMBLEUPD_EXE_DIR) + L"\\", L"" BRAMBLEUPD_EXE_NAME, arguments);
    FixtureProcess clicker(L"box_clicker.exe", std::to_wstring(package.Id()) + L" \"" + boxFile + L"\"" +
                                                   (clickUpdate ? L" --click-update" : L"") + L" --limit " +
                                                   std::to_wstring(kRunLimitMs));
    if (!package.WaitForExit(kRunLimitMs + 5000)) {
        ADD_FAILURE() << "BrambleUpd did not end in time; ended by the test";
        return outcome;
    }
    EXPECT_TRUE(clicker.WaitForExit(10000));
    EXPECT_EQ(clicker.ExitCode(), 0u) << "box_clicker did not see the run through";
    outcome.exitCode = package.ExitCode();
    outcome.boxes = ReadBoxes(boxFile);
    return outcome;
}

bool WaitForFile(const std::wstring& path, DWORD milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (GetFileAttributesA(ToAnsi(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(50);
    }
    return true;
}

// Bramble's server of the installation, with its window "Bmsvr".
class Server {
public:
    explicit Server(const Installation& installation) : process_(installation.Folder(), L"BmSvr.exe", L"") {
        EXPECT_EQ(process_.WaitForWindows(1).size(), 1u) << "the sample server shows no window";
    }
    const FixtureProcess& Process() const { return process_; }

private:
    FixtureProcess process_;
};

class EndToEnd : public testing::Test {
protected:
    Installation installation;

    void ExpectNew(const PayloadFile& file) {
        EXPECT_TRUE(ReadFileBytes(installation.Destination(file)) == file.content)
            << file.number << " " << ToAnsi(file.name) << " is not the release's file";
    }
    void ExpectOld(const PayloadFile& file) {
        if (file.name == L"PackVer.dat") {
            EXPECT_EQ(GetFileAttributesA(ToAnsi(installation.Destination(file)).c_str()), INVALID_FILE_ATTRIBUTES);
            return;
        }
        EXPECT_TRUE(ReadFileBytes(installation.Destination(file)) == OldContent(file))
            << file.number << " " << ToAnsi(file.name) << " was changed";
    }
    void ExpectReleaseWritten() {
        ASSERT_EQ(Release().size(), 15u);
        for (const PayloadFile& file : Release()) {
            ExpectNew(file);
        }
    }
    void ExpectNothingWritten() {
        for (const PayloadFile& file : Release()) {
            ExpectOld(file);
        }
    }
    bool BrambleStarted(DWORD milliseconds) { return WaitForFile(installation.File(L"Bramble.started"), milliseconds); }
};

// --- the runs ------------------------------------------------------------------------------------

TEST_F(EndToEnd, SilentRunUpgradesSignalsTheCompanionEndsTheServerAndStartsBrambleAgain) {
    Server server(installation);
    // The companion's wait for "TsFetchEnd", ready before the package starts.
    const UniqueKernelHandle ready(CreateEventA(nullptr, TRUE, FALSE, "TsFetchEnd.ready"));
    FixtureProcess companion(L"event_waiter.exe", L"TsFetchEnd plain 30000");
    ASSERT_EQ(WaitForSingleObject(ready.Get(), 10000), WAIT_OBJECT_0);

    const RunOutcome run = RunPackage(L"silent", false);

    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM5}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitUpgraded));
    ExpectReleaseWritten();
    EXPECT_TRUE(server.Process().WaitForExit(5000)) << "Bmsvr still runs";
    ASSERT_TRUE(companion.WaitForExit(10000));
    EXPECT_EQ(companion.ExitCode(), 1u) << "the companion did not see TsFetchEnd";
    ASSERT_TRUE(BrambleStarted(10000)) << "Bramble was not started again";
    EXPECT_NE(ReadFileBytes(installation.File(L"Bramble.started")).find(ToAnsi(installation.File(L"Bramble.exe"))),
              std::string::npos);
}

TEST_F(EndToEnd, InteractiveRunClickedThroughTheUpdateButtonUpgradesWithoutRestartingBramble) {
    Server server(installation);
    const RunOutcome run = RunPackage(L"", true);

    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{kM4, kM6}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitUpgraded));
    ExpectReleaseWritten();
    EXPECT_TRUE(server.Process().WaitForExit(5000)) << "Bmsvr still runs";
    EXPECT_FALSE(BrambleStarted(1000)) << "only silent mode starts Bramble again";
}

TEST_F(EndToEnd, InstalledVersionBelowTheRangeIsRefusedAndNothingChanges) {
    WriteFileBytes(installation.File(L"PackVer.dat"), "2.0.105\r\n");
    Server server(installation);
    const RunOutcome run = RunPackage(L"silent", false);

    EXPECT_EQ(run.boxes, (std::vector<RecordedBox>{M2(L"2.0.105")}));
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitVersionTooLow));
    for (const PayloadFile& file : Release()) {
        if (file.name == L"PackVer.dat") {
            EXPECT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")), "2.0.105\r\n");
        } else {
            ExpectOld(file);
        }
    }
    EXPECT_TRUE(server.Process().IsRunning()) << "a refused run must leave the server alone";
}

TEST_F(EndToEnd, DestinationLockedAtEntry108StopsTheWriteOutThere) {
    const PayloadFile& pellory = Release()[7];
    ASSERT_EQ(pellory.name, L"Pellory.exe");
    Server server(installation);
    RunOutcome run;
    {
        // Another program holds the file open and shares it with nobody.
        const UniqueFile lock(CreateFileA(ToAnsi(installation.Destination(pellory)).c_str(), GENERIC_READ, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock);
        run = RunPackage(L"silent", false);
    }

    ASSERT_EQ(run.boxes.size(), 3u);
    EXPECT_EQ(run.boxes[0], kM4);
    EXPECT_NE(run.boxes[1].text.find(installation.Destination(pellory)), std::wstring::npos)
        << "M7 does not name the file: " << ToAnsi(run.boxes[1].text);
    EXPECT_EQ(run.boxes[1].icon, 0u);
    EXPECT_EQ(run.boxes[1].title, kTitle);
    EXPECT_EQ(run.boxes[2], kM8);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitFailed));
    for (const PayloadFile& file : Release()) {
        if (file.number < 108) {
            ExpectNew(file);
        } else {
            ExpectOld(file);
        }
    }
    EXPECT_TRUE(BrambleStarted(10000)) << "a failed silent run still starts Bramble again";
}

TEST_F(EndToEnd, SecondRunOnTheUpgradedInstallationIsRefusedAsOlder) {
    const RunOutcome first = RunPackage(L"silent", false);
    ASSERT_EQ(first.exitCode, static_cast<DWORD>(kExitUpgraded));
    ASSERT_EQ(ReadFileBytes(installation.File(L"PackVer.dat")), std::string("2.1.2\0\0\0", 8));

    const RunOutcome second = RunPackage(L"silent", false);

    EXPECT_EQ(second.boxes, (std::vector<RecordedBox>{M3(L"2.1.2")}));
    EXPECT_EQ(second.exitCode, static_cast<DWORD>(kExitVersionTooHigh));
    ExpectReleaseWritten();
}

}  // namespace
