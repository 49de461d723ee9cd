/*
 * Builds the bold list font of the toolbars and gives it to their controls; the caller's CFont
 * must outlive them, as SetFont hands over only the font's handle.
 */
#include "toolbar_font.h"

#include <cstring>

#include "resource.h"

BOOL CreateToolbarListFont(CFont& font, std::initializer_list<CWnd*> controls) {
  BOOL made = FALSE;
  if (GetSystemMetrics(SM_DBCSENABLED) == 0) {
    LOGFONT log;
    std::memset(&log, 0, sizeof log);
    log.lfHeight = -12;
    log.lfWeight = FW_BOLD;
    log.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    CString face;
    face.LoadString(IDS_TOOLBAR_FONT);
    // At most LF_FACESIZE - 1 characters are copied, so a long face name is cut and still ends in
    // a zero left by the memset.
    std::strncpy(log.lfFaceName, face, LF_FACESIZE - 1);
    made = font.CreateFontIndirect(&log);
  } else {
    made = font.CreateStockObject(SYSTEM_FONT);
  }
  if (!made) return FALSE;
  for (CWnd* control : controls) {
    if (control != NULL && control->GetSafeHwnd() != NULL) control->SetFont(&font);
  }
  return TRUE;
}
