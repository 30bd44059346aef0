#pragma once
// One named, auto-reset Windows event shared between cooperating processes. The object owns its
// handle and closes it when it goes.
#include <cstdint>
#include <string>

#include "support/Flag.h"
#include "support/Handles.h"

class CProcEvent {
public:
    // True when the event (the one made by MakeEvent; `sNameEvent` is not used) is signalled
    // within `lWaitTime` ms; a signal pending from before the call is cleared first.
    Flag16 IsTrigged(const std::wstring& sNameEvent, int32_t lWaitTime);
    // Creates or opens the event: 0 handle obtained, -1 none, or a failure's number.
    int32_t MakeEvent(const std::wstring& sNameEvent);
    // After 500 ms, ten signals 10 ms apart: 0, or -1 at once without a handle.
    int32_t TrigEvent();
    int32_t EventHandle() const;

private:
    UniqueKernelHandle event_;
};
