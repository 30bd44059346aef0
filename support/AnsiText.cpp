#include "support/AnsiText.h"

#include <charconv>
#include <climits>

#include <windows.h>

#include "support/Failure.h"

namespace {

std::string ToCodePage(UINT codePage, std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    // The Windows calls take an int length, so longer text raises an overflow failure instead of
    // being cut short.
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        throw Failure::Overflow();
    }
    const int length = static_cast<int>(text.size());
    // With no output buffer and a size of 0, the call only reports how many bytes the result
    // needs.
    const int needed = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        throw Failure::FromLastError();
    }
    std::string result(static_cast<size_t>(needed), '\0');
    // A second count that differs from the measured one is treated as a failure, never returned as
    // a short or padded result.
    if (WideCharToMultiByte(codePage, 0, text.data(), length, result.data(), needed, nullptr, nullptr) != needed) {
        throw Failure::FromLastError();
    }
    return result;
}

}  // namespace

std::string ToAnsi(std::wstring_view text) { return ToCodePage(CP_ACP, text); }

std::string ToUtf8(std::wstring_view text) { return ToCodePage(CP_UTF8, text); }

std::wstring FromAnsi(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        throw Failure::Overflow();
    }
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) {
        throw Failure::FromLastError();
    }
    std::wstring result(static_cast<size_t>(needed), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text.data(), length, result.data(), needed) != needed) {
        throw Failure::FromLastError();
    }
    return result;
}

bool IsExactInAnsi(std::wstring_view text) {
    if (text.empty()) {
        return true;
    }
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    const int length = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    // UTF-8 as the ANSI code page holds everything, and refuses the stand-in question.
    BOOL* const askDefault = GetACP() == CP_UTF8 ? nullptr : &usedDefault;
    const int needed =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, nullptr, askDefault);
    // usedDefault is set when some character had no mapping, and WC_NO_BEST_FIT_CHARS turns
    // look-alike substitutions into that case too.
    if (needed <= 0 || usedDefault) {
        return false;
    }
    std::string ansi(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, ansi.data(), needed, nullptr,
                            askDefault) != needed ||
        usedDefault) {
        return false;
    }
    return FromAnsi(ansi) == text;
}

std::wstring LowerCase(std::wstring_view text) {
    std::string ansi = ToAnsi(text);
    if (!ansi.empty()) {
        CharLowerBuffA(ansi.data(), static_cast<DWORD>(ansi.size()));
    }
    return FromAnsi(ansi);
}

std::wstring DecimalText(long long value) {
    char digits[24];
    const char* const begin = digits;
    // Twenty-four chars always suffice: the longest long long, -9223372036854775808, takes 20. The
    // digits and sign are ASCII, so each widens to one wide character.
    const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::wstring(begin, end);
}
