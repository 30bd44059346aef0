#include "process/CProcEvent.h"

#include <new>

#include <windows.h>

#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Seams.h"

Flag16 CProcEvent::IsTrigged(const std::wstring& /*sNameEvent*/, int32_t lWaitTime) {
    // A signal left from before this call does not count: only one given during the wait does.
    ResetEvent(event_.Get());
    // -1 is INFINITE.
    return ToFlag(WaitForSingleObject(event_.Get(), static_cast<DWORD>(lWaitTime)) == WAIT_OBJECT_0);
}

int32_t CProcEvent::MakeEvent(const std::wstring& sNameEvent) {
    try {
        const std::string name = ToAnsi(sNameEvent);
        // Auto-reset, not signalled; an existing event of that name is opened as it is.
        HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
        // The old handle, if any, is closed only now, so an event this object already had open
        // under the same name stays alive throughout.
        event_.Reset(event);
        return event_ ? 0 : -1;
    } catch (const Failure& failure) {
        return failure.Number();
    } catch (const std::bad_alloc&) {
        return Failure::kOutOfMemory;
    }
}

int32_t CProcEvent::TrigEvent() {
    if (!event_) {
        return -1;
    }
    SleepFor(500);
    // Ten signals spread out, so that a waiter that polls has several chances to catch one.
    for (int i = 0; i < 10; ++i) {
        SleepFor(10);
        SetEvent(event_.Get());
    }
    return 0;
}

int32_t CProcEvent::EventHandle() const { return static_cast<int32_t>(reinterpret_cast<intptr_t>(event_.Get())); }
