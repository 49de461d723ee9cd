// The font of the lists and edits that the camera properties and animation
// toolbars carry.
#pragma once

#include <afxwin.h>

#include <initializer_list>

// Makes font the toolbars' bold list font: 12 pixels high, bold, a variable
// pitch sans serif of the face that the string table names ("MS Sans Serif",
// or the desktop's nearest); on a double-byte desktop the system font. Gives
// it to each control and answers TRUE; a font that cannot be made leaves
// the controls with their own font and answers FALSE.
BOOL CreateToolbarListFont(CFont& font, std::initializer_list<CWnd*> controls);
