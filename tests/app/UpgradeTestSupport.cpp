/*
 * Rebuilds the package this test program carries by reading its own payload strings and contents
 * for every entry number, in order.
 */
#include "tests/app/UpgradeTestSupport.h"

#include <windows.h>

#include "app/Payload.h"
#include "app/PayloadResources.h"

std::vector<PayloadEntry> CarriedPackage() {
    std::vector<PayloadEntry> entries;
    const HMODULE self = GetModuleHandleA(nullptr);
    for (int16_t number = kFirstPayloadEntry; number <= kLastPayloadEntry; ++number) {
        const std::wstring text = LoadPayloadString(self, number);
        const size_t comma = text.find(L',');
        const auto content = LoadPayloadContent(self, number);
        // The string splits at its first comma into the two text fields; the content bytes are
        // copied into a string.
        entries.push_back({number, text.substr(0, comma), text.substr(comma + 1),
                           std::string(reinterpret_cast<const char*>(content.data()), content.size())});
    }
    return entries;
}
