#pragma once
// File versions: chosen parts of a file's version resource as dotted text, and the comparison of
// two dotted version texts.
#include <cstdint>
#include <string>

#include "support/Flag.h"

// Comparison modes of VersCompare.
constexpr int32_t kVersOlder = 0;         // is sVer lower than sVerNew
constexpr int32_t kVersEqual = 1;         // are they equal
constexpr int32_t kVersOlderOrEqual = 3;  // is sVer lower than or equal to sVerNew

class CFileVer {
public:
    // The selected parts of the file version of `sPathFile`, in the order major, minor, third,
    // fourth, joined by "."; a part is selected only by a flag of exactly -1. "" when the file
    // has no readable version information.
    std::wstring GetVersion(const std::wstring& sPathFile, Flag16 fMaj, Flag16 fMin, Flag16 fRelH, Flag16 fRel) const;

    // Compares the dot-separated parts both texts have, numerically, as `Op` asks; any other
    // `Op` gives false.
    Flag16 VersCompare(const std::wstring& sVerNew, const std::wstring& sVer, int32_t Op) const;
};
