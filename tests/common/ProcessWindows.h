#pragma once
// Finding another process's windows, and its message boxes for the programs that acknowledge them
// in its place.
#include <vector>

#include <windows.h>

// The control of a message box that holds its text.
constexpr int kMessageBoxTextId = 0xFFFF;

// The visible top-level windows of process `processId`.
std::vector<HWND> VisibleWindowsOf(DWORD processId);
// Those of them that are dialogs of class "#32770", what MessageBox shows.
std::vector<HWND> MessageBoxesOf(DWORD processId);
