/*
 * Sets the program-wide option defaults and opens the trace log in the state folder, named after
 * the running program. A log that cannot be opened is reported once and otherwise left closed.
 */
#include "appoptions.h"

#include <appfiles.h>

#include <cerrno>
#include <cstring>

APPOPTIONS::APPOPTIONS()
    : bTurboMode(0),
      bDestroyingDocument(0),
      bJobsPaused(false),
      hPlayingEvent(nullptr),
      overlayColor{1.0f, 1.0f, 1.0f, 1.0f},
      dwXFileFormat(2),
      bSaveTemplates(0),
      bLoadDXMeshes(1),
      dw3dsLoadingMethod(0),
      fConvAlphaAdd(0.0f),
      bConvSingleMesh(0),
      fConvAlphaUnder(0.0f),
      bConvNoFrameTransform(0),
      bConvFlattenHierarchy(0),
      bConvNoTexture(0),
      bConvReverseWinding(0),
      fConvScaling(1.0f),
      szConvTextureExt{},
      bConvLightwave(0),
      dwConvVerbose(1),
      bConvWrapTopFrame(0),
      bReverse3dsWinding(0),
      pProgressCtrl(nullptr),
      szImportFolder{} {
  // Without a trace log the program goes on as well: WriteTrace then
  // writes nothing.
  const CString path = GetTraceLogPath();
  // errno is cleared so that the report reflects this attempt; EIO stands in when neither step set
  // it.
  errno = 0;
  if (MakeUserFolder(GetStateDirectory()) &&
      traceLog.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite | CFile::typeText))
    return;
  ReportUnwritableFile(path, errno ? errno : EIO, "Opening the trace log", "The program goes on without it.");
}

CString GetTraceLogPath() {
  char program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  const char* slash = std::strrchr(program, '/');
  // A failed call (0) or a truncated path (MAX_PATH) falls back to "vorever". Otherwise the name
  // is what follows the last '/', so "/opt/app/host" gives "<state>/host.log".
  const char* name = length == 0 || length >= MAX_PATH ? "vorever" : slash ? slash + 1 : program;
  CString path;
  path.Format("%s/%s.log", static_cast<LPCSTR>(GetStateDirectory()), name);
  return path;
}

APPOPTIONS g_appOptions;
LIGHTINDICES g_lightIndices;
