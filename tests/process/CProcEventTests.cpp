#include <utility>

#include <gtest/gtest.h>

#include "process/CProcEvent.h"
#include "support/AnsiText.h"
#include "tests/common/TestSupport.h"
#include "tests/common/ProcessFixture.h"

namespace {

// Without blanks: it travels on the waiter's command line.
std::wstring UniqueEventName() {
    static int counter = 0;
    return L"BrambleTestEvent." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++counter);
}

HANDLE AsHandle(int32_t value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }

// A handle of the test's own to the event named `name` (created when missing, auto-reset).
UniqueKernelHandle OpenTestEvent(const std::wstring& name) {
    return UniqueKernelHandle(CreateEventA(nullptr, FALSE, FALSE, ToAnsi(name).c_str()));
}

bool IsSignalled(const UniqueKernelHandle& event) { return WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0; }

// Whether `event` is signalled, without taking the signal as a wait on an auto-reset event would.
bool IsSet(HANDLE event) {
    // NtQueryEvent with EventBasicInformation: the event's type, then its state.
    using QueryEvent = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<QueryEvent>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryEvent")));
    struct {
        int type;
        LONG state;
    } basic{};
    return query != nullptr && query(event, 0, &basic, sizeof basic, nullptr) == 0 && basic.state != 0;
}

// Starts an event_waiter and returns once it is about to wait.
struct Waiter {
    Waiter(const std::wstring& name, const std::wstring& mode, DWORD timeout)
        : timeout(timeout),
          ready(CreateEventA(nullptr, TRUE, FALSE, ToAnsi(name + L".ready").c_str())),
          process(L"event_waiter.exe", name + L" " + mode + L" " + std::to_wstring(timeout)) {
        if (WaitForSingleObject(ready.Get(), kPatienceMs) != WAIT_OBJECT_0) {
            throw std::runtime_error("the waiter did not get ready");
        }
    }
    // 1 when it saw the signal, 0 when not.
    DWORD Outcome() const { return process.WaitForExit(timeout + kPatienceMs) ? process.ExitCode() : STILL_ACTIVE; }

    DWORD timeout;
    UniqueKernelHandle ready;
    FixtureProcess process;
};

// For a waiter in "istrigged" mode started with `event` signalled: true once the waiter's IsTrigged
// has cleared the signal. From then on it waits, or is about to with nothing left to clear, so a
// signal given now is one given during its wait.
bool ClearedByTheWaiter(HANDLE event) {
    return WaitUntil([&] { return !IsSet(event); });
}

// --- MakeEvent --------------------------------------------------------------------------------

TEST(MakeEvent, CreatesAnAutoResetEventNotSignalledOrOpensTheExistingOne) {
    const std::wstring name = UniqueEventName();
    CProcEvent event;
    EXPECT_EQ(event.EventHandle(), 0);
    ASSERT_EQ(event.MakeEvent(name), 0);
    ASSERT_NE(event.EventHandle(), 0);
    const UniqueKernelHandle mine = OpenTestEvent(name);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(IsSignalled(mine));

    SetEvent(AsHandle(event.EventHandle()));
    EXPECT_TRUE(IsSignalled(mine));
    EXPECT_FALSE(IsSignalled(mine));  // auto-reset: one wait took the signal

    // an existing event keeps its own reset mode and state
    const std::wstring manualName = UniqueEventName();
    const UniqueKernelHandle manual(CreateEventA(nullptr, TRUE, TRUE, ToAnsi(manualName).c_str()));
    CProcEvent opened;
    ASSERT_EQ(opened.MakeEvent(manualName), 0);
    EXPECT_EQ(WaitForSingleObject(AsHandle(opened.EventHandle()), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(IsSignalled(manual));
}

TEST(MakeEvent, ASecondCallReplacesAndClosesTheOldHandleAndTheObjectClosesItsOwn) {
    int32_t last = 0;
    {
        CProcEvent event;
        ASSERT_EQ(event.MakeEvent(UniqueEventName()), 0);
        const int32_t first = event.EventHandle();
        const std::wstring second = UniqueEventName();
        ASSERT_EQ(event.MakeEvent(second), 0);
        last = event.EventHandle();
        EXPECT_NE(last, first);
        DWORD flags = 0;
        EXPECT_FALSE(GetHandleInformation(AsHandle(first), &flags));
        EXPECT_TRUE(GetHandleInformation(AsHandle(last), &flags));
        const UniqueKernelHandle mine = OpenTestEvent(second);
        SetEvent(AsHandle(last));
        EXPECT_TRUE(IsSignalled(mine));
    }
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(AsHandle(last), &flags));
}

TEST(MakeEvent, ANameTakenByAnotherKindOfObjectGivesNoHandle) {
    const std::wstring name = UniqueEventName();
    const UniqueKernelHandle mutex(CreateMutexA(nullptr, FALSE, ToAnsi(name).c_str()));
    ASSERT_TRUE(mutex);
    CProcEvent event;
    ASSERT_EQ(event.MakeEvent(UniqueEventName()), 0);
    EXPECT_EQ(event.MakeEvent(name), -1);
    EXPECT_EQ(event.EventHandle(), 0);
    EXPECT_EQ(event.TrigEvent(), -1);
}

// --- TrigEvent --------------------------------------------------------------------------------

TEST(TrigEvent, WithoutAHandleReturnsAtOnce) {
    CProcEvent event;
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(event.TrigEvent(), -1);
    // Less than the first pause of a call with a handle (500 ms, less the tick resolution): far
    // beyond what a busy machine adds to a call that pauses nothing.
    EXPECT_LT(GetTickCount64() - start, 480u);
    SleepRecorder recorder;
    EXPECT_EQ(event.TrigEvent(), -1);
    EXPECT_TRUE(recorder.sleeps.empty());
    EXPECT_EQ(event.IsTrigged(L"", 0), kFalse);
}

TEST(TrigEvent, WaitsHalfASecondThenSignalsTenTimesAfterTenMillisecondsEach) {
    const std::wstring name = UniqueEventName();
    CProcEvent event;
    ASSERT_EQ(event.MakeEvent(name), 0);
    const UniqueKernelHandle mine = OpenTestEvent(name);
    // each sleep notes whether a signal was waiting when it began (and takes it)
    std::vector<std::pair<int32_t, bool>> sleeps;
    {
        ScopedSleepSeam seam([&](int32_t milliseconds) { sleeps.emplace_back(milliseconds, IsSignalled(mine)); });
        EXPECT_EQ(event.TrigEvent(), 0);
    }
    std::vector<std::pair<int32_t, bool>> expected{{500, false}, {10, false}};
    expected.insert(expected.end(), 9, {10, true});
    EXPECT_EQ(sleeps, expected);
    EXPECT_TRUE(IsSignalled(mine));  // the tenth signal, after the last sleep
}

TEST(TrigEvent, RealCallTakesAtLeastSixHundredMilliseconds) {
    CProcEvent event;
    ASSERT_EQ(event.MakeEvent(UniqueEventName()), 0);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(event.TrigEvent(), 0);
    EXPECT_GE(GetTickCount64() - start, 590u);  // tick resolution
}

// --- across processes -------------------------------------------------------------------------

TEST(EventAcrossProcesses, IsTriggedSeesASignalGivenWhileItWaitsAndTakesIt) {
    const std::wstring name = UniqueEventName();
    CProcEvent event;
    ASSERT_EQ(event.MakeEvent(name), 0);
    const HANDLE handle = AsHandle(event.EventHandle());
    SetEvent(handle);  // for the waiter to clear
    const Waiter waiter(name, L"istrigged", kPatienceMs);
    ASSERT_TRUE(ClearedByTheWaiter(handle));
    SetEvent(handle);
    EXPECT_EQ(waiter.Outcome(), 1u);
    // the waiter's release took the signal
    EXPECT_EQ(WaitForSingleObject(handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(EventAcrossProcesses, IsTriggedSeesTheSignalsOfTrigEvent) {
    const std::wstring name = UniqueEventName();
    CProcEvent event;
    ASSERT_EQ(event.MakeEvent(name), 0);
    const HANDLE handle = AsHandle(event.EventHandle());
    SetEvent(handle);  // for the waiter to clear
    const Waiter waiter(name, L"istrigged", kPatienceMs);
    ASSERT_TRUE(ClearedByTheWaiter(handle));
    EXPECT_EQ(event.TrigEvent(), 0);
    EXPECT_EQ(waiter.Outcome(), 1u);
}

TEST(EventAcrossProcesses, ASignalGivenBeforehandIsLeftForAPlainWaiterButClearedByIsTrigged) {
    const std::wstring name = UniqueEventName();
    CProcEvent event;
    ASSERT_EQ(event.MakeEvent(name), 0);
    SleepRecorder recorder;  // the ten signals at once

    // Waits of 300 ms where no signal is to be seen: a slow machine cannot make one appear.
    ASSERT_EQ(event.TrigEvent(), 0);
    EXPECT_EQ(Waiter(name, L"plain", kPatienceMs).Outcome(), 1u);
    EXPECT_EQ(Waiter(name, L"plain", 300).Outcome(), 0u);  // signals do not add up

    ASSERT_EQ(event.TrigEvent(), 0);
    EXPECT_EQ(Waiter(name, L"istrigged", 300).Outcome(), 0u);
    // and in this process too: the reset comes before the wait, even a wait of 0
    ASSERT_EQ(event.TrigEvent(), 0);
    EXPECT_EQ(event.IsTrigged(L"ignored", 0), kFalse);
}

}  // namespace
