#pragma once
// The message boxes of the upgrade as the user must see them, for the tests that run it in-process
// and those that run the built package.
#include <string>

#include <windows.h>

#include "app/Constants.h"
#include "tests/common/TestSupport.h"

inline const std::wstring kTitle(kAppTitle);
extern const RecordedBox kM1;
RecordedBox M2(const std::wstring& v);
RecordedBox M3(const std::wstring& v);
extern const RecordedBox kM4;
extern const RecordedBox kM5;
extern const RecordedBox kM6;
// The failure's own description: the system's text of `code`, then the file it concerns.
RecordedBox M7(DWORD code, const std::wstring& path);
extern const RecordedBox kM8;
// Another upgrade is under way on this PC.
extern const RecordedBox kAlreadyRunning;
