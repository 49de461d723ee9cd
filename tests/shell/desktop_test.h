// The desktop of the window tests (made by their main).
#pragma once

#include <main_frame.h>

class CAfxDesktop;
extern CAfxDesktop* g_testDesktop;

// One pass of the frame loop, as the window program runs it: the worlds
// move, the views draw; a busy lock waits for the next pass.
inline void FramePass(CDXMainFrame* frame) {
  try {
    frame->AnimateWorlds(true);
    frame->RenderAllSurfaces(true);
  } catch (char*) {
  } catch (const char*) {
  }
}
