#pragma once
// Text is wide in memory; the Windows calls take their ANSI forms. Every conversion between the
// two goes through here. Lengths are explicit, so embedded zero characters survive.
#include <string>
#include <string_view>

std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view text);
// UTF-8, for the run's log.
std::string ToUtf8(std::wstring_view text);

// True when the ANSI code page holds every character of `text` as it is: no look-alike (best fit)
// and no stand-in character takes the place of one it lacks.
bool IsExactInAnsi(std::wstring_view text);

// Lower case as Windows sees it for the ANSI code page, for case-insensitive comparisons.
std::wstring LowerCase(std::wstring_view text);

// `value` in decimal digits, as std::to_wstring gives it, but without the C runtime's formatted
// output behind it (which would bring its whole printf machinery into the package).
std::wstring DecimalText(long long value);
