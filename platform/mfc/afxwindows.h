// The windows of the calling thread, for whoever must reach every one of
// them (a driver that sends each window its own commands).
#pragma once

#include <vector>

#include "afx.h"

// The handles of the windows that the calling thread's objects have made
// and not yet destroyed, in increasing order of their handles.
std::vector<HWND> AfxGetThreadWindows();
// Whether a modal dialog or message box is up, which takes every input.
bool AfxModalWindowShown();
