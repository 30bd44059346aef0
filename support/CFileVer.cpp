/*
 * Reads a file's fixed version record through functions of version.dll looked up by name, and
 * compares dotted version texts. GetVersion measures the version data, reads it, asks for its root
 * block and joins the chosen 16-bit parts with dots. VersCompare splits both texts at dots and
 * compares the parts at the same positions by their leading numbers, so text after a part's digits
 * and parts only one text has play no role.
 */
#include "support/CFileVer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <windows.h>

#include "support/AnsiText.h"
#include "support/SystemLibrary.h"
#include "support/TessCommon.h"

namespace {

using GetFileVersionInfoSizeAFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
using GetFileVersionInfoAFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
using VerQueryValueAFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);

// The number a part starts with: blanks, tabs and line feeds are skipped wherever they stand, an
// optional sign and the digits after it are read, and reading stops at anything else.
double LeadingNumber(const std::wstring& part) {
    // Example: " - 1 2a" gives -12: blanks are skipped, '-' sets the sign, 1 and 2 make 12, 'a'
    // stops. A sign is taken only before the first digit, so "1-2" gives 1, and text without
    // digits gives 0.
    double value = 0;
    bool negative = false;
    bool signAllowed = true;
    for (const wchar_t c : part) {
        if (c == L' ' || c == L'\t' || c == L'\n') {
            continue;
        }
        if (signAllowed && (c == L'+' || c == L'-')) {
            negative = c == L'-';
            signAllowed = false;
            continue;
        }
        if (c < L'0' || c > L'9') {
            break;
        }
        signAllowed = false;
        value = value * 10 + (c - L'0');
    }
    return negative ? -value : value;
}

}  // namespace

std::wstring CFileVer::GetVersion(const std::wstring& sPathFile, Flag16 fMaj, Flag16 fMin, Flag16 fRelH,
                                  Flag16 fRel) const {
    const SystemLibrary versionLibrary("version.dll");
    const auto getSize = versionLibrary.Proc<GetFileVersionInfoSizeAFn>("GetFileVersionInfoSizeA");
    const auto getInfo = versionLibrary.Proc<GetFileVersionInfoAFn>("GetFileVersionInfoA");
    const auto queryValue = versionLibrary.Proc<VerQueryValueAFn>("VerQueryValueA");

    const std::string path = ToAnsi(sPathFile);
    DWORD ignored = 0;
    const DWORD size = getSize(path.c_str(), &ignored);
    // A size of 0 means the file has no version resource or could not be read.
    if (size < 1) {
        return {};
    }
    std::vector<BYTE> data(size, 0);
    // Without readable data or a fixed record there are no numbers to give.
    if (!getInfo(path.c_str(), 0, size, data.data())) {
        return {};
    }
    void* record = nullptr;
    UINT recordLength = 0;
    // "\\" names the root block, the VS_FIXEDFILEINFO record; a shorter record is refused rather
    // than read past its end.
    if (!queryValue(data.data(), "\\", &record, &recordLength) || record == nullptr ||
        recordLength < sizeof(VS_FIXEDFILEINFO)) {
        return {};
    }
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, record, sizeof fixed);

    const struct {
        Flag16 flag;
        WORD number;
    } parts[] = {
        {fMaj, HIWORD(fixed.dwFileVersionMS)},
        {fMin, LOWORD(fixed.dwFileVersionMS)},
        {fRelH, HIWORD(fixed.dwFileVersionLS)},
        {fRel, LOWORD(fixed.dwFileVersionLS)},
    };
    std::wstring text;
    for (const auto& part : parts) {
        // Any flag value other than kTrue leaves the part out, nonzero ones included.
        if (part.flag != kTrue) {
            continue;
        }
        if (!text.empty()) {
            text += L'.';
        }
        text += DecimalText(part.number);
    }
    return text;
}

Flag16 CFileVer::VersCompare(const std::wstring& sVerNew, const std::wstring& sVer, int32_t Op) const {
    if (Op != kVersOlder && Op != kVersEqual && Op != kVersOlderOrEqual) {
        return kFalse;
    }
    const std::vector<std::wstring> newParts = SplitText(sVerNew, L'.');
    const std::vector<std::wstring> parts = SplitText(sVer, L'.');
    // Example: "1.2" against "1.2.5" compares two parts, both equal, so kVersEqual gives true.
    const size_t compared = std::min(newParts.size(), parts.size());
    for (size_t i = 0; i < compared; ++i) {
        const double value = LeadingNumber(parts[i]);
        const double newValue = LeadingNumber(newParts[i]);
        if (value == newValue) {
            continue;
        }
        if (Op == kVersEqual) {
            return kFalse;
        }
        // The first differing part decides: sVer "1.3" against sVerNew "1.10" compares 3 with 10,
        // so both older modes give true.
        return ToFlag(value < newValue);
    }
    // All compared parts equal: equal and older-or-equal hold, strictly older does not.
    return ToFlag(Op != kVersOlder);
}
