#pragma once
// The package's own version, written 1.00.0075 in its texts.
#define BRAMBLEUPD_VERSION_BINARY 1, 0, 0, 75
#define BRAMBLEUPD_VERSION_TEXT "1.00.0075"
#define BRAMBLEUPD_VERSION_WTEXT L"1.00.0075"
