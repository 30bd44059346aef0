/*
 * Tests CProc, which lists top-level windows from a start window (set with BaseHwnd) downward in
 * Z-order and keeps, per 1-based entry, the title, the window value and whether it was minimised,
 * then ends the process behind a window found by title or value. Each test builds real windows, a
 * TestWindow in this process and titled_window.exe fixtures, and fixes their stacking with
 * ArrangeZOrder, because the scan follows the screen order. ProcExists, KillProcByTitle and
 * NumFatherProc with its default argument find windows without a prior LoadTaskList; the entry
 * readers work on whatever the last scan stored. Reads outside the stored range throw
 * Failure::kSubscriptOutOfRange.
 */
#include <functional>

#include <gtest/gtest.h>

#include "process/CProc.h"
#include "support/Failure.h"
#include "tests/common/ProcessFixture.h"
#include "tests/common/TestSupport.h"

namespace {

// Runs `read` and expects a Failure numbered kSubscriptOutOfRange; a normal return is recorded as
// a failure named by `what`, and an exception of any other type propagates out of the test.
void ExpectSubscriptOutOfRange(const std::function<void()>& read, const char* what) {
    try {
        read();
        ADD_FAILURE() << what << " did not fail";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), Failure::kSubscriptOutOfRange) << what;
    }
}

// All three entry readers must reject `index`; the trace names the index, since callers check
// several in a loop.
void ExpectIndexOutside(const CProc& proc, int32_t index) {
    SCOPED_TRACE("index " + std::to_string(index));
    ExpectSubscriptOutOfRange([&] { proc.ProcessTitle(index); }, "ProcessTitle");
    ExpectSubscriptOutOfRange([&] { proc.ProcessHandle(index); }, "ProcessHandle");
    ExpectSubscriptOutOfRange([&] { proc.ProcessIconized(index); }, "ProcessIconized");
}

// The entry listing `window`, 0 when none does.
int32_t IndexOf(const CProc& proc, HWND window) {
    // Converts the HWND to the int32_t form that ProcessHandle returns, so the two compare equal.
    const auto value = static_cast<int32_t>(reinterpret_cast<intptr_t>(window));
    // Entries run from 1 to ProcessCount; entry 0 is readable but is skipped, which leaves 0 free
    // to mean "not listed".
    for (int32_t i = 1; i <= proc.ProcessCount(); ++i) {
        if (proc.ProcessHandle(i) == value) {
            return i;
        }
    }
    return 0;
}

// A window value that names no window any more.
int32_t GoneWindow() {
    TestWindow gone(L"gone");
    // The value is read while `gone` exists and returned after it has left scope.
    return gone.Value();
}

HWND OneWindow(const FixtureProcess& fixture) {
    // WaitForWindows can return fewer windows than asked; an empty result throws so the test stops
    // here instead of indexing an empty vector.
    const std::vector<HWND> windows = fixture.WaitForWindows(1);
    if (windows.empty()) {
        throw std::runtime_error("the fixture shows no window");
    }
    return windows[0];
}

// --- storage ----------------------------------------------------------------------------------

TEST(CProcStorage, NothingCanBeReadBeforeTheFirstScan) {
    // Before any scan even index 0 is out of range, unlike after a scan, where index 0 answers
    // with empty values.
    const CProc proc;
    EXPECT_EQ(proc.ProcessCount(), 0);
    for (const int32_t index : {0, 1, -1}) {
        ExpectIndexOutside(proc, index);
    }
}

TEST(CProcStorage, CoversIndexZeroToTheLastScansCountAndKeepsEntryOneWhenAScanFindsNothing) {
    // A unique title keeps any other window on the desktop from matching.
    const std::wstring title = UniqueName(L"Storage");
    TestWindow base(L"Bramble base");
    FixtureProcess fixture(L"titled_window.exe", L"\"" + title + L"\" 2");
    const std::vector<HWND> windows = fixture.WaitForWindows(2);
    ASSERT_EQ(windows.size(), 2u);
    // Base on top, then the fixture's two windows directly below it, so those two must take
    // entries 2 and 3.
    ASSERT_TRUE(ArrangeZOrder({base.Handle(), windows[0], windows[1]}));

    CProc proc;
    proc.BaseHwnd(base.Value());
    proc.LoadTaskList();
    const int32_t count = proc.ProcessCount();
    // At least 3: the base and the fixture's two windows, plus any other window lying below them
    // on the desktop.
    ASSERT_GE(count, 3);
    // the start window itself comes first, then the windows below it in Z-order
    EXPECT_EQ(proc.ProcessTitle(1), L"Bramble base");
    EXPECT_EQ(proc.ProcessHandle(1), base.Value());
    EXPECT_EQ(IndexOf(proc, windows[0]), 2);
    EXPECT_EQ(IndexOf(proc, windows[1]), 3);
    EXPECT_EQ(proc.ProcessTitle(2), title);
    for (int32_t i = 1; i <= count; ++i) {
        EXPECT_FALSE(proc.ProcessTitle(i).empty()) << "entry " << i;
    }
    // Index 0 is inside the stored range, so it answers with empty values instead of throwing.
    EXPECT_EQ(proc.ProcessTitle(0), L"");
    EXPECT_EQ(proc.ProcessHandle(0), 0);
    EXPECT_EQ(proc.ProcessIconized(0), kFalse);
    ExpectIndexOutside(proc, -1);
    ExpectIndexOutside(proc, count + 1);

    // a start window that is gone lists nothing; entry 1 still answers with the earlier scan
    proc.BaseHwnd(GoneWindow());
    proc.LoadTaskList();
    // The count drops to 0, yet entry 1 keeps the data of the earlier scan.
    EXPECT_EQ(proc.ProcessCount(), 0);
    EXPECT_EQ(proc.ProcessTitle(1), L"Bramble base");
    EXPECT_EQ(proc.ProcessHandle(1), base.Value());
    // Index 2 throws although the earlier scan had at least three entries: after an empty scan the
    // readable range is 0..1, not the old count.
    ExpectIndexOutside(proc, 2);
    // KillProcByTitle scans from the same gone start window, finds nothing and leaves the fixture
    // running.
    EXPECT_EQ(proc.KillProcByTitle(title), -1);
    EXPECT_TRUE(fixture.IsRunning());
}

// --- scan -------------------------------------------------------------------------------------

TEST(CProcScan, WindowsAboveTheStartWindowAreNotVisited) {
    const std::wstring aboveTitle = UniqueName(L"Above");
    const std::wstring belowTitle = UniqueName(L"Below");
    TestWindow base(L"Bramble base");
    FixtureProcess above(L"titled_window.exe", L"\"" + aboveTitle + L"\"");
    FixtureProcess below(L"titled_window.exe", L"\"" + belowTitle + L"\"");
    const HWND aboveWindow = OneWindow(above);
    const HWND belowWindow = OneWindow(below);
    // The scan starts at the base and goes downward, so only `below` can be listed; `above` lies
    // outside it.
    ASSERT_TRUE(ArrangeZOrder({aboveWindow, base.Handle(), belowWindow}));

    CProc proc;
    proc.BaseHwnd(base.Value());
    // ProcExists scans on its own; no LoadTaskList call precedes it.
    EXPECT_EQ(proc.ProcExists(aboveTitle), kFalse);
    EXPECT_EQ(proc.ProcExists(belowTitle), kTrue);
    EXPECT_EQ(proc.KillProcByTitle(aboveTitle), -1);
    // 0 when a matching window was found and acted on; the fixture then exits with code 0.
    EXPECT_EQ(proc.KillProcByTitle(belowTitle), 0);
    EXPECT_TRUE(below.WaitForExit(kPatienceMs));
    EXPECT_EQ(below.ExitCode(), 0u);
    EXPECT_TRUE(above.IsRunning());
}

TEST(CProcScan, WithoutStartWindowTheActiveWindowsTopSiblingStartsTheScan) {
    const std::wstring aboveTitle = UniqueName(L"Above");
    TestWindow base(L"Bramble base");
    FixtureProcess above(L"titled_window.exe", L"\"" + aboveTitle + L"\"");
    const HWND aboveWindow = OneWindow(above);
    // The fallback depends on this thread's active window, so the base is made active and the
    // assert guards against the system refusing the focus change.
    SetForegroundWindow(base.Handle());
    SetActiveWindow(base.Handle());
    ASSERT_EQ(GetActiveWindow(), base.Handle());
    // `above` is now the top sibling; a scan starting at the base would miss it, so finding it
    // shows that the scan starts from the top of the active window's siblings.
    ASSERT_TRUE(ArrangeZOrder({aboveWindow, base.Handle()}));

    CProc proc;
    // 0 and -1 both count as no start window.
    for (const int32_t start : {0, -1}) {
        proc.BaseHwnd(start);
        EXPECT_EQ(proc.ProcExists(aboveTitle), kTrue) << "BaseHwnd " << start;
        // The base window itself is listed too, below the top sibling.
        EXPECT_NE(IndexOf(proc, base.Handle()), 0);
    }
}

TEST(CProcScan, WithoutStartWindowOrActiveWindowTheListIsEmpty) {
    const std::wstring title = UniqueName(L"Lonely");
    FixtureProcess fixture(L"titled_window.exe", L"\"" + title + L"\"");
    ASSERT_EQ(fixture.WaitForWindows(1).size(), 1u);
    // GetActiveWindow reports this thread's active window; the fixture's window belongs to another
    // process, so it does not count.
    ASSERT_EQ(GetActiveWindow(), nullptr);

    CProc proc;
    // A negative value such as -7 gives the same empty list as 0.
    for (const int32_t start : {0, -7}) {
        proc.BaseHwnd(start);
        proc.LoadTaskList();
        EXPECT_EQ(proc.ProcessCount(), 0);
        EXPECT_EQ(proc.KillProcByTitle(title), -1);
    }
    EXPECT_TRUE(fixture.IsRunning());
}

TEST(CProcScan, PendingWindowMessagesOfTheThreadRunDuringTheScan) {
    TestWindow base(L"Bramble base");
    FixtureProcess fixture(L"titled_window.exe", L"\"" + UniqueName(L"Other") + L"\"");
    ASSERT_TRUE(ArrangeZOrder({base.Handle(), OneWindow(fixture)}));
    // Drains messages already queued so the ping count starts from a known zero.
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&message);
    }
    for (int i = 0; i < 3; ++i) {
        // TestWindow counts each kPing when it is dispatched, not when it is posted.
        PostMessageA(base.Handle(), TestWindow::kPing, 0, 0);
    }
    ASSERT_EQ(base.pings, 0);

    CProc proc;
    proc.BaseHwnd(base.Value());
    proc.LoadTaskList();
    // All three pings were dispatched inside LoadTaskList, so a caller's window procedures can run
    // during a scan.
    EXPECT_EQ(base.pings, 3);
}

TEST(CProcScan, IconizedIsTheStateAtTheTimeOfTheScan) {
    TestWindow base(L"Bramble base");
    // Arguments: the title, one window, shown minimised.
    FixtureProcess fixture(L"titled_window.exe", L"\"" + UniqueName(L"Minimised") + L"\" 1 min");
    const HWND window = OneWindow(fixture);
    ASSERT_TRUE(ArrangeZOrder({base.Handle(), window}));
    ASSERT_TRUE(IsIconic(window));

    CProc proc;
    proc.BaseHwnd(base.Value());
    proc.LoadTaskList();
    const int32_t index = IndexOf(proc, window);
    ASSERT_NE(index, 0);
    EXPECT_EQ(proc.ProcessIconized(index), kTrue);
    EXPECT_EQ(proc.ProcessIconized(1), kFalse);

    ShowWindow(window, SW_RESTORE);
    ASSERT_FALSE(IsIconic(window));
    // The stored flag stays as it was at scan time; restoring the window does not change it.
    EXPECT_EQ(proc.ProcessIconized(index), kTrue);
    // Restoring may have changed the stacking, so it is arranged again so that the window keeps
    // its earlier index.
    ASSERT_TRUE(ArrangeZOrder({base.Handle(), window}));
    proc.LoadTaskList();
    ASSERT_EQ(IndexOf(proc, window), index);
    EXPECT_EQ(proc.ProcessIconized(index), kFalse);
}

// --- termination ------------------------------------------------------------------------------

TEST(CProcKill, TitlesMatchAsAWholeWithoutRegardToCase) {
    TestWindow base(L"Bramble base");
    // An unquoted title without blanks travels as a single argument.
    FixtureProcess fixture(L"titled_window.exe", L"Bmsvr");
    ASSERT_TRUE(ArrangeZOrder({base.Handle(), OneWindow(fixture)}));

    CProc proc;
    proc.BaseHwnd(base.Value());
    // Whole-title, case-insensitive matching: any change in letters, a leading or trailing blank,
    // a prefix or suffix, or the empty string never matches.
    const struct {
        const wchar_t* wanted;
        bool matches;
    } cases[] = {{L"Bmsvr", true},   {L"bmsvr", true},   {L"BMSVR", true}, {L"bMsVr", true},
                 {L"Bmsvr ", false}, {L" Bmsvr", false}, {L"Bmsv", false}, {L"Bmsvr2", false},
                 {L"xBmsvr", false}, {L"", false},       {L"Bms", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(proc.ProcExists(c.wanted), ToFlag(c.matches)) << "\"" << testing::PrintToString(c.wanted) << "\"";
        if (!c.matches) {
            // KillProcByTitle is called only for non-matching titles, so the fixture survives
            // until the final call.
            EXPECT_EQ(proc.KillProcByTitle(c.wanted), -1);
        }
    }
    EXPECT_TRUE(fixture.IsRunning());
    EXPECT_EQ(proc.KillProcByTitle(L"BMSVR"), 0);
    EXPECT_TRUE(fixture.WaitForExit(kPatienceMs));
    EXPECT_EQ(fixture.ExitCode(), 0u);
}

TEST(CProcKill, OnlyTheUpperOfTwoWindowsWithTheSameTitleIsActedOn) {
    const std::wstring title = UniqueName(L"Twin");
    TestWindow base(L"Bramble base");
    FixtureProcess first(L"titled_window.exe", L"\"" + title + L"\"");
    FixtureProcess second(L"titled_window.exe", L"\"" + title + L"\"");
    // the later-started one is placed higher: the order is that of the screen, not of creation
    ASSERT_TRUE(ArrangeZOrder({base.Handle(), OneWindow(second), OneWindow(first)}));

    CProc proc;
    proc.BaseHwnd(base.Value());
    // The scan meets `second` first because it is higher, and only that window is acted on.
    EXPECT_EQ(proc.KillProcByTitle(title), 0);
    ASSERT_TRUE(second.WaitForExit(kPatienceMs));
    EXPECT_FALSE(first.WaitForExit(300));  // left alone: a short look is enough, slowness cannot end it

    // The next call scans again and now finds `first`.
    EXPECT_EQ(proc.KillProcByTitle(title), 0);
    EXPECT_TRUE(first.WaitForExit(kPatienceMs));
    // With both windows gone, nothing matches.
    EXPECT_EQ(proc.KillProcByTitle(title), -1);
}

TEST(CProcKill, AWindowGoneSinceTheScanIsNotActedOn) {
    TestWindow base(L"Bramble base");
    FixtureProcess fixture(L"titled_window.exe", L"\"" + UniqueName(L"Closing") + L"\"");
    const HWND window = OneWindow(fixture);
    ASSERT_TRUE(ArrangeZOrder({base.Handle(), window}));

    CProc proc;
    proc.BaseHwnd(base.Value());
    proc.LoadTaskList();
    const int32_t index = IndexOf(proc, window);
    ASSERT_NE(index, 0);
    // ProcessIDFromHwnd maps a stored window value to the id of the process that owns it.
    EXPECT_EQ(proc.ProcessIDFromHwnd(proc.ProcessHandle(index)), static_cast<int32_t>(fixture.Id()));

    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(fixture.WaitForExit(kPatienceMs));
    // Once the window is gone, its stored value gives process id 0 and KillProcByHandle refuses it
    // with -1.
    EXPECT_EQ(proc.ProcessIDFromHwnd(proc.ProcessHandle(index)), 0);
    EXPECT_EQ(proc.KillProcByHandle(proc.ProcessHandle(index)), -1);
    // A zero value is refused in the same way.
    EXPECT_EQ(proc.KillProcByHandle(0), -1);
}

// --- NumFatherProc ----------------------------------------------------------------------------

TEST(CProcNumFatherProc, CountsProcessesOnceAndOnlyNewOnesWithoutRefresh) {
    // NumFatherProc counts the distinct processes whose windows carry `title` and remembers the
    // processes already counted; without a refresh (kFalse) only processes not yet collected add
    // to the count.
    const std::wstring title = UniqueName(L"Father");
    const std::wstring other = UniqueName(L"Other");
    TestWindow base(L"Bramble base");
    FixtureProcess twoWindows(L"titled_window.exe", L"\"" + title + L"\" 2");
    FixtureProcess oneWindow(L"titled_window.exe", L"\"" + title + L"\"");
    FixtureProcess otherTitle(L"titled_window.exe", L"\"" + other + L"\"");
    std::vector<HWND> windows = twoWindows.WaitForWindows(2);
    ASSERT_EQ(windows.size(), 2u);
    windows.push_back(OneWindow(oneWindow));
    windows.push_back(OneWindow(otherTitle));
    // Z-order: base, the two windows of `twoWindows`, then `oneWindow`, then `otherTitle`.
    windows.insert(windows.begin(), base.Handle());
    ASSERT_TRUE(ArrangeZOrder(windows));

    // A CProc that was never refreshed lists nothing, so the count is 0.
    EXPECT_EQ(CProc().NumFatherProc(title, kFalse), 0);  // never refreshed

    CProc proc;
    proc.BaseHwnd(base.Value());
    // The default refreshes: three matching windows owned by two processes give 2.
    EXPECT_EQ(proc.NumFatherProc(title), 2);
    // Both processes are already collected, so 0.
    EXPECT_EQ(proc.NumFatherProc(title, kFalse), 0);
    // The process of `other` is not collected yet and gives 1, then 0 once it has been counted.
    EXPECT_EQ(proc.NumFatherProc(other, kFalse), 1);
    EXPECT_EQ(proc.NumFatherProc(other, kFalse), 0);
    // case does not count; a refresh starts the collection anew
    std::wstring upper = title;
    for (auto& c : upper) {
        c = static_cast<wchar_t>(towupper(c));
    }
    // The uppercase title still matches both processes, and kTrue clears the collection, so the
    // count is 2 again.
    EXPECT_EQ(proc.NumFatherProc(upper, kTrue), 2);

    // windows listed under the title but gone by now give process id 0, collected once
    PostMessageA(windows[1], WM_CLOSE, 0, 0);
    ASSERT_TRUE(twoWindows.WaitForExit(kPatienceMs));
    // Both stored windows of the ended process now map to id 0, which is not yet collected, so
    // together they add 1; the next call adds 0.
    EXPECT_EQ(proc.NumFatherProc(title, kFalse), 1);
    EXPECT_EQ(proc.NumFatherProc(title, kFalse), 0);

    // a rescan by another operation that lists fewer windows than were kept
    proc.BaseHwnd(GoneWindow());
    proc.LoadTaskList();
    // Without a refresh, NumFatherProc still reads the entries it had kept, more than the new
    // empty scan allows, so it throws instead of returning 0.
    try {
        proc.NumFatherProc(title, kFalse);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), Failure::kSubscriptOutOfRange);
    }
}

}  // namespace
