/*
 * Starts and ends the fixture processes the tests drive, creates the test's own window, and forces
 * a Z-order of windows. FixtureProcess owns the process handle from CreateProcessA and terminates
 * the process, if it still runs, in its destructor, so a failed assertion cannot leave it running;
 * the free functions do the same for processes known only by id. TestWindow stores a pointer to
 * itself in its window's user data, so that the one shared window procedure counts kPing on the
 * right object. ArrangeZOrder repeats its moves, letting the owning threads catch up, until the
 * order is seen twice in a row or a minute passes.
 */
#include "tests/common/ProcessFixture.h"

#include <stdexcept>

#include "support/AnsiText.h"
#include "tests/common/ProcessWindows.h"
#include "tests/common/TestSupport.h"

FixtureProcess::FixtureProcess(const std::wstring& program, const std::wstring& arguments)
    : FixtureProcess(TestBinFolder(), program, arguments) {}

FixtureProcess::FixtureProcess(const std::wstring& folder, const std::wstring& program, const std::wstring& arguments) {
    const std::string application = ToAnsi(folder + program);
    // CreateProcessA may write into the command line, so it is a mutable std::string passed by
    // data(); the program path is quoted because installation paths hold blanks.
    std::string command = "\"" + application + "\" " + ToAnsi(arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // The full application path is given too, so no search path is consulted; no handles are
    // inherited, and the environment and current folder are the test's own.
    if (!CreateProcessA(application.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        throw std::runtime_error("cannot start " + application);
    }
    // Only the process handle is kept; the primary thread's handle is closed at once since nothing
    // uses it.
    CloseHandle(started.hThread);
    process_.Reset(started.hProcess);
    id_ = started.dwProcessId;
}

FixtureProcess::~FixtureProcess() {
    if (IsRunning()) {
        // Exit code 99, then a wait, so the process is gone before whatever is torn down after
        // this object.
        TerminateProcess(process_.Get(), 99);
        WaitForExit(kPatienceMs);
    }
}

bool FixtureProcess::WaitForExit(DWORD milliseconds) const {
    // Only WAIT_OBJECT_0 counts as ended; a timeout or a failed wait reads as still running, which
    // is what IsRunning relies on with its 0 ms wait.
    return WaitForSingleObject(process_.Get(), milliseconds) == WAIT_OBJECT_0;
}

DWORD FixtureProcess::ExitCode() const {
    // Starts as STILL_ACTIVE so that a failed query reports the same as a process that has not
    // ended.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.Get(), &code);
    return code;
}

std::vector<HWND> FixtureProcess::WaitForWindows(size_t count, DWORD milliseconds) const {
    std::vector<HWND> found;
    WaitUntil(
        [&] {
            // The list is taken afresh on each poll and the last one is returned, so a process
            // that ends early yields the windows it last had, possibly none.
            found = VisibleWindowsOf(id_);
            return found.size() >= count || !IsRunning();
        },
        milliseconds);
    return found;
}

void EndProcessById(DWORD id) {
    const UniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    // A zero-time wait that times out means it still runs; only then is it terminated and awaited.
    // A process that cannot be opened is left alone.
    if (process && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process.Get(), 99);
        WaitForSingleObject(process.Get(), kPatienceMs);
    }
}

bool WaitForProcessById(DWORD id, DWORD milliseconds) {
    const UniqueKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    // A process that cannot be opened is taken as already gone.
    return !process || WaitForSingleObject(process.Get(), milliseconds) == WAIT_OBJECT_0;
}

TestWindow::TestWindow(const std::wstring& title) {
    // The initialiser of a function-local static registers the class once per test process, on the
    // first TestWindow; later windows reuse the atom.
    static const ATOM windowClass = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = Proc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "BrambleTestWindow";
        return RegisterClassA(&c);
    }();
    window_ = CreateWindowExA(0, MAKEINTATOM(windowClass), ToAnsi(title).c_str(), WS_OVERLAPPEDWINDOW, 300, 300, 200,
                              100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window_ == nullptr) {
        throw std::runtime_error("cannot create the test window");
    }
    // Messages that arrive before this line find no pointer, which Proc checks.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Shown without activation, so it does not take the focus from the windows under test.
    ShowWindow(window_, SW_SHOWNOACTIVATE);
}

TestWindow::~TestWindow() { DestroyWindow(window_); }

LRESULT CALLBACK TestWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPing) {
        if (auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
            ++self->pings;
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

namespace {

// True when the windows of `order` come in that order, top first, among their siblings.
bool ZOrderIs(const std::vector<HWND>& order) {
    size_t next = 0;
    // Walks the siblings from the top, advancing through `order` whenever the next expected window
    // is met, so other windows may lie between them: siblings A, X, B with order {A, B} end with
    // next 2, true.
    for (HWND window = GetWindow(order[0], GW_HWNDFIRST); window != nullptr && next < order.size();
         window = GetWindow(window, GW_HWNDNEXT)) {
        if (window == order[next]) {
            ++next;
        }
    }
    return next == order.size();
}

// Returns once the thread of each of `windows` has handled what it was sent before and is back in
// its message loop (a message sent to a window of another thread is handled only when that thread
// next looks at its queue), or at `deadline`.
void LetOwnersCatchUp(const std::vector<HWND>& windows, ULONGLONG deadline) {
    for (HWND window : windows) {
        const ULONGLONG now = GetTickCount64();
        DWORD_PTR answer = 0;
        // Each send waits only for what is left until the shared deadline, 0 once it has passed;
        // WM_NULL does nothing, so its return only tells that the owner's thread is answering
        // again.
        SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, now < deadline ? static_cast<UINT>(deadline - now) : 0,
                            &answer);
    }
}

}  // namespace

bool ArrangeZOrder(const std::vector<HWND>& order) {
    const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
    for (;;) {
        // The first window goes to HWND_TOP, each later one is inserted after the one before it,
        // which places it right below.
        HWND after = HWND_TOP;
        for (HWND window : order) {
            SetWindowPos(window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            after = window;
        }
        // Held once, and still after the owners have handled whatever the move made them do.
        LetOwnersCatchUp(order, deadline);
        // Checked, caught up once more and checked again, so an order a thread undoes on its next
        // message does not count.
        if (ZOrderIs(order)) {
            LetOwnersCatchUp(order, deadline);
            if (ZOrderIs(order)) {
                return true;
            }
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(20);
    }
}
