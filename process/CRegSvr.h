#pragma once
// Silent registration and unregistration of self-registering components through regsvr32.
#include <cstdint>
#include <string>

class CRegSvr {
public:
    // Start "regsvr32 /s " + sCtl (or "regsvr32 /u /s " + sCtl) hidden, not waited for; the new
    // process's id. A start that fails raises a Failure.
    int32_t RegSvr(std::wstring sCtl);
    int32_t UnRegSvr(std::wstring sCtl);
};
