/*
 * Implements the concrete jobs: file imports and exports, frame conversions, triangle reduction
 * and the whole-document "Do it all" job. On the main thread, a SetUpParameters overload builds
 * the title from the job's format and a file or frame name, passes it to
 * CDXThread::SetUpParameters and stores the job's own pointers and values. InitInstance then hands
 * one document call to RunJob, passing the job itself so that the call can report to it.
 * DestroyContent clears the base content first, then each layer's own fields.
 */
#include "job_threads.h"

#include <dx_doc.h>
#include <reduction_options_form.h>
#include <frame.h>

#include <algorithm>
#include <cmath>

#include "job_messages.h"

namespace {

// Frame jobs, reduction and "Do it all" pass this sound to RunJob for a failure; file jobs pass
// NULL and so play none.
constexpr const char* kErrorSound = "error.wav";

// Fills the format's single %s: "Exporting the x file %s" with "a.x" gives "Exporting the x file
// a.x".
CString FormatTitle(const char* format, const char* argument) {
  CString title;
  title.Format(format, argument);
  return title;
}

// Never returns NULL: a NULL frame, or a frame whose GetName gives NULL, yields an empty string,
// so titles and inputs always get a valid string.
const char* FrameName(CFrame* frame) {
  const char* name = frame != NULL ? frame->GetName() : NULL;
  return name != NULL ? name : "";
}

}  // namespace

// File jobs.

IMPLEMENT_DYNAMIC(CFileJobThread, CDXThread)

CFileJobThread::CFileJobThread(const char* titleFormat, const char* type)
    : m_pszTitleFormat(titleFormat), m_pszType(type) {
  // Inside a constructor a virtual call resolves to the constructor's own class, so this clears
  // only the file texts; each derived constructor calls its own ClearContent as well.
  ClearContent();
}

// Clears only this layer's fields; the base job content is cleared by the derived DestroyContent
// overrides before they call this.
void CFileJobThread::ClearContent() {
  m_strFileTitle.Empty();
  m_strFileName.Empty();
  m_strPathName.Empty();
  m_strFolder.Empty();
}

// The title always uses fileName, while input is whatever the caller passes: the file name for
// imports, the frame name for exports.
void CFileJobThread::SetUpFileJob(HWND mainWindow, CDXDoc* document, const char* input, const char* fileTitle,
                                  const char* fileName, const char* pathName, const char* folder) {
  CDXThread::SetUpParameters(mainWindow, document, FormatTitle(m_pszTitleFormat, fileName), m_pszType, input);
  m_strFileTitle = fileTitle;
  m_strFileName = fileName;
  m_strPathName = pathName;
  m_strFolder = folder;
}

IMPLEMENT_DYNAMIC(CImportFileThread, CFileJobThread)

CImportFileThread::CImportFileThread(const char* titleFormat, const char* type) : CFileJobThread(titleFormat, type) {
  ClearContent();
}

void CImportFileThread::ClearContent() { m_pCamera = NULL; }

// Base content first, then the file texts, then the camera; each layer clears only what it
// declares.
void CImportFileThread::DestroyContent() {
  CDXThread::DestroyContent();
  CFileJobThread::ClearContent();
  ClearContent();
}

void CImportFileThread::SetUpParameters(HWND mainWindow, CDXDoc* document, const char* fileTitle, const char* fileName,
                                        const char* pathName, const char* folder, CCameraFrame* camera) {
  // An import's input is the file it reads, so fileName appears both as the input and in the
  // title.
  SetUpFileJob(mainWindow, document, fileName, fileTitle, fileName, pathName, folder);
  m_pCamera = camera;
}

// A NULL camera never matches, so an import set up without a camera claims none.
bool CImportFileThread::UsesCamera(CCameraFrame* camera) { return camera != NULL && camera == m_pCamera; }

IMPLEMENT_DYNCREATE(CInsertXFileThread, CImportFileThread)

CInsertXFileThread::CInsertXFileThread() : CImportFileThread("Importing the x file %s", "Importing a .x file") {}

BOOL CInsertXFileThread::InitInstance() {
  // RunJob sets Completed or Failed from the body's bool result; NULL means no failure sound.
  return RunJob([this] { return GetDXDoc()->InsertXFileObjects(FileName(), PathName(), Folder(), m_pCamera, this); },
                NULL);
}

IMPLEMENT_DYNCREATE(CInsert3dsFileThread, CImportFileThread)

CInsert3dsFileThread::CInsert3dsFileThread()
    : CImportFileThread("Importing the 3ds file %s", "Importing a .3ds file") {}

BOOL CInsert3dsFileThread::InitInstance() {
  return RunJob([this] { return GetDXDoc()->Insert3dsFileObjects(FileName(), PathName(), Folder(), m_pCamera, this); },
                NULL);
}

IMPLEMENT_DYNCREATE(CFrom3dsToXfileThread, CImportFileThread)

CFrom3dsToXfileThread::CFrom3dsToXfileThread()
    : CImportFileThread("Importing the 3ds file %s with the conv3ds utility", "Importing a .3ds file") {}

BOOL CFrom3dsToXfileThread::InitInstance() {
  return RunJob(
      [this] { return GetDXDoc()->InsertConverted3dsFileObjects(FileName(), PathName(), Folder(), m_pCamera, this); },
      NULL);
}

IMPLEMENT_DYNAMIC(CExportFileThread, CFileJobThread)

CExportFileThread::CExportFileThread(const char* titleFormat, const char* type) : CFileJobThread(titleFormat, type) {
  ClearContent();
}

void CExportFileThread::ClearContent() { m_pFrame = NULL; }

void CExportFileThread::DestroyContent() {
  CDXThread::DestroyContent();
  CFileJobThread::ClearContent();
  ClearContent();
}

void CExportFileThread::SetUpParameters(HWND mainWindow, CDXDoc* document, const char* fileTitle, const char* fileName,
                                        const char* pathName, const char* folder, CFrame* frame) {
  // An export's input is the frame being written, and its output column shows the target file name
  // from the setup on.
  SetUpFileJob(mainWindow, document, FrameName(frame), fileTitle, fileName, pathName, folder);
  m_pFrame = frame;
  SetThreadOutput(fileName);
}

// NULL never matches, so an export set up with a NULL frame claims no frame.
bool CExportFileThread::IsForSelectedFrame(CFrame* frame) { return frame != NULL && frame == m_pFrame; }

IMPLEMENT_DYNCREATE(CExportXFileThread, CExportFileThread)

CExportXFileThread::CExportXFileThread() : CExportFileThread("Exporting the x file %s", "Exporting a .x file") {}

BOOL CExportXFileThread::InitInstance() {
  return RunJob([this] { return GetDXDoc()->Export3dObject(m_pFrame, PathName(), this); }, NULL);
}

IMPLEMENT_DYNCREATE(CExport3dsFileThread, CExportFileThread)

CExport3dsFileThread::CExport3dsFileThread()
    : CExportFileThread("Exporting the 3ds file %s", "Exporting a .3ds file") {}

BOOL CExport3dsFileThread::InitInstance() {
  return RunJob([this] { return GetDXDoc()->Export3dObjectIn3dsFile(m_pFrame, PathName(), this); }, NULL);
}

// Frame jobs.

IMPLEMENT_DYNAMIC(CFrameJobThread, CDXThread)

CFrameJobThread::CFrameJobThread(const char* titleFormat, const char* type)
    : m_pszTitleFormat(titleFormat), m_pszType(type) {
  ClearContent();
}

void CFrameJobThread::ClearContent() {
  m_pFrame = NULL;
  m_pCamera = NULL;
}

void CFrameJobThread::DestroyContent() {
  CDXThread::DestroyContent();
  ClearContent();
}

void CFrameJobThread::SetUpParameters(CDXDoc* document, CFrame* frame, HWND mainWindow, CCameraFrame* camera) {
  // The frame's name serves both in the title and as the input; camera may be NULL.
  CDXThread::SetUpParameters(mainWindow, document, FormatTitle(m_pszTitleFormat, FrameName(frame)), m_pszType,
                             FrameName(frame));
  m_pFrame = frame;
  m_pCamera = camera;
}

bool CFrameJobThread::IsForSelectedFrame(CFrame* frame) { return frame != NULL && frame == m_pFrame; }

bool CFrameJobThread::UsesCamera(CCameraFrame* camera) { return camera != NULL && camera == m_pCamera; }

IMPLEMENT_DYNCREATE(CConnectivityFrameThread, CFrameJobThread)

CConnectivityFrameThread::CConnectivityFrameThread()
    : CFrameJobThread("Creating a connectivity frame for the frame %s", "Create a connectivity frame") {}

BOOL CConnectivityFrameThread::InitInstance() {
  return RunJob([this] { return GetDXDoc()->CreateConnectivityMeshFrame(m_pFrame, m_pCamera, this); }, kErrorSound);
}

IMPLEMENT_DYNCREATE(CProgressiveFrameThread, CFrameJobThread)

CProgressiveFrameThread::CProgressiveFrameThread()
    : CFrameJobThread("Creating a progressive frame for the frame %s", "Creating a progressive mesh") {}

BOOL CProgressiveFrameThread::InitInstance() {
  return RunJob([this] { return GetDXDoc()->ConvertIntoPMeshFrame(m_pFrame, m_pCamera, this); }, kErrorSound);
}

IMPLEMENT_DYNCREATE(CRetainedModeThread, CFrameJobThread)

CRetainedModeThread::CRetainedModeThread()
    : CFrameJobThread("Creating a retained mode frame for the frame %s", "Creating a snapshot") {}

BOOL CRetainedModeThread::InitInstance() {
  return RunJob([this] { return GetDXDoc()->ConvertIntoDXMeshFrame(m_pFrame, m_pCamera, this); }, kErrorSound);
}

IMPLEMENT_DYNCREATE(CApplyPMOptionsThread, CFrameJobThread)

CApplyPMOptionsThread::CApplyPMOptionsThread()
    : CFrameJobThread("Apply the display options to the frame %s", "Applying display options") {
  // Runs this class's ClearContent, which the base constructor's call could not reach.
  ClearContent();
}

void CApplyPMOptionsThread::ClearContent() { m_fValue = 0.0f; }

void CApplyPMOptionsThread::DestroyContent() {
  CFrameJobThread::DestroyContent();
  ClearContent();
}

void CApplyPMOptionsThread::SetUpParameters(CDXDoc* document, CFrame* frame, HWND mainWindow, CCameraFrame* camera,
                                            float value) {
  CFrameJobThread::SetUpParameters(document, frame, mainWindow, camera);
  m_fValue = value;
}

BOOL CApplyPMOptionsThread::InitInstance() {
  // m_fValue, given at setup, is passed unchanged as the last argument.
  return RunJob([this] { return GetDXDoc()->ApplyPMeshDisplayOptions(m_pFrame, m_pCamera, this, m_fValue); },
                kErrorSound);
}

IMPLEMENT_DYNCREATE(CFrameReductionThread, CFrameJobThread)

CFrameReductionThread::CFrameReductionThread()
    : CFrameJobThread("Reducing the triangles count of the frame %s", "Reducing triangles count") {
  ClearContent();
}

void CFrameReductionThread::ClearContent() {
  m_ReductionOptions = REDUCTIONOPTIONS{};
  m_dwInputVertices = 0;
  m_dwInputTriangles = 0;
  m_dwInputHalfEdges = 0;
  m_dwInputEdges = 0;
}

void CFrameReductionThread::DestroyContent() {
  CFrameJobThread::DestroyContent();
  ClearContent();
}

void CFrameReductionThread::SetUpParameters(CDXDoc* document, CFrame* frame, HWND mainWindow) {
  // A reduction is given no camera, so UsesCamera answers false for it.
  CFrameJobThread::SetUpParameters(document, frame, mainWindow, NULL);
  // The values on the form count, as they stand at the launch.
  CReductionOptionsFormView* form = document->GetReductionOptionsFormView();
  // The form is asked first; the options are then copied by value into the job, so later edits in
  // the document do not change a running reduction.
  if (form != NULL) form->SetInDocument();
  m_ReductionOptions = document->GetReductionOptions();
  // With a NULL frame the input counts keep the zeros from ClearContent. They are taken before the
  // job runs and are the baseline for StoppedShortOfTarget.
  if (frame != NULL) {
    m_dwInputVertices = frame->GetActiveVerticesCount(false);
    m_dwInputTriangles = frame->GetActiveTrianglesCount(false);
    m_dwInputHalfEdges = frame->GetActiveHalfEdgesCount();
    m_dwInputEdges = frame->GetActiveEdgesCount();
  }
}

// The number of triangles left once percent of start is removed, truncated: 1000 at 30 gives 700,
// 999 at 33.3 gives 666. A NaN or negative percent keeps everything, and over 100 keeps nothing.
DWORD ReductionTargetCount(DWORD start, float percent) {
  long double kept = 1.0L - static_cast<long double>(percent) / 100.0L;
  if (std::isnan(kept) || kept > 1.0L) kept = 1.0L;
  if (kept < 0.0L) kept = 0.0L;
  return static_cast<DWORD>(static_cast<long double>(start) * kept);
}

bool CFrameReductionThread::StoppedShortOfTarget(float* removedPercent) const {
  const DWORD start = m_dwInputTriangles;
  // Clamped to start, so a count that grew above the input reads as 0 removed instead of wrapping
  // around the unsigned subtraction.
  const DWORD left = std::min(GetCurrentThreadOutputTrianglesCount(), start);
  *removedPercent = start == 0 ? 0.0f : std::floor(1000.0f * static_cast<float>(start - left) / start) / 10.0f;
  // True when more triangles remain than the target allows: start 1000 at 30 percent stops short
  // while left exceeds 700. With start 0 the target is 0 and left is 0, so it answers false.
  return left > ReductionTargetCount(start, m_ReductionOptions.reductionPercent);
}

BOOL CFrameReductionThread::InitInstance() {
  // Passes a pointer to the job's own copy of the options, taken at setup.
  return RunJob([this] { return GetDXDoc()->ReduceTrianglesCount(m_pFrame, &m_ReductionOptions, this); }, kErrorSound);
}

// Do it all.

IMPLEMENT_DYNCREATE(CDoItAllPMeshThread, CDXThread)

CDoItAllPMeshThread::CDoItAllPMeshThread() { ClearContent(); }

void CDoItAllPMeshThread::ClearContent() { m_pCamera = NULL; }

void CDoItAllPMeshThread::DestroyContent() {
  CDXThread::DestroyContent();
  ClearContent();
}

void CDoItAllPMeshThread::SetUpParameters(HWND mainWindow, CDXDoc* document, CCameraFrame* camera) {
  // A fixed title and type with an empty input; the job stores no frame and does not override
  // IsForSelectedFrame.
  CDXThread::SetUpParameters(mainWindow, document, "Do it all", "Do it all", "");
  m_pCamera = camera;
}

bool CDoItAllPMeshThread::UsesCamera(CCameraFrame* camera) { return camera != NULL && camera == m_pCamera; }

BOOL CDoItAllPMeshThread::InitInstance() {
  // Only the camera is passed; the document call works on the job's document as a whole.
  return RunJob([this] { return GetDXDoc()->DoItAllPMesh(m_pCamera, this); }, kErrorSound);
}
