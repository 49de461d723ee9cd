// Opening a document or address with the program the desktop associates with
// it (xdg-open), and the files that a drop hands over.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

// "open" (or NULL) starts the desktop's opener for file and answers a value
// above 32; the opener cannot be started: SE_ERR_NOASSOC. Other operations
// are refused with SE_ERR_NOASSOC. The opener's end is not waited for.
HINSTANCE ShellExecuteA(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
#define ShellExecute ShellExecuteA
#define SE_ERR_NOASSOC 31

// The files dropped on a window (WM_DROPFILES carries it in wParam). The
// window that takes the message lets it go with DragFinish.
struct AfxDropFiles;
using HDROP = AfxDropFiles*;
// The desktop's making of a drop: the paths of the files dropped.
HDROP AfxCreateDropFiles(const std::vector<std::string>& paths);
// index 0xFFFFFFFF: the number of files. Otherwise the length of file index
// without its ending zero; with a buffer, the name is copied into it (cut
// to size - 1 characters and ended) and the length copied is answered. 0 for
// an index beyond the files.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
#define DragQueryFile DragQueryFileA
void DragFinish(HDROP drop);
