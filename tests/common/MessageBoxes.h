#pragma once
// Finding another process's message boxes, for the programs that acknowledge them in its place.
#include <vector>

#include <windows.h>

// The control of a message box that holds its text.
constexpr int kMessageBoxTextId = 0xFFFF;

// The visible top-level dialogs (class "#32770", what MessageBox shows) of process `processId`.
std::vector<HWND> MessageBoxesOf(DWORD processId);
