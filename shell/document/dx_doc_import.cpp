// The document's imports: choosing the job for a file, the job bodies that
// bring a .x or .3ds file into the world in front of a camera, a dropped file
// and a file already chosen in a dialog.
#include <afxdlgs.h>
#include <appoptions.h>
#include <cameraframe.h>
#include <converter3ds.h>
#include <dx_thread.h>
#include <dxwindoweddevice.h>
#include <failureguard.h>
#include <frame.h>
#include <garbagelist.h>
#include <scene3ds.h>
#include <tracelog.h>
#include <walkstop.h>
#include <xfile.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "dx_doc.h"
#include "dx_file_3dview.h"
#include "dx_splitter_frame.h"
#include "main_frame.h"
#include "resource.h"

namespace {

// Scenes larger than this across are scaled down to it when they come in.
constexpr float kLargestImportedDiameter = 1000000.0f;

bool DeviceReady() { return g_pWindowedDevice != NULL && g_pWindowedDevice->IsReady(); }

void ShowLoadFailure(const char* pathName) {
  CString text;
  text.Format("\nFailed to load the file %s", pathName);
  MessageBoxA(NULL, text, "Import 3D objects", MB_OK | MB_ICONERROR);
}

// Splits a path at its last separator ('\' or '/') into the folder, with
// its separator, and the name; the extension follows the last dot. False
// when the path has neither a separator nor a dot.
bool SplitDroppedPath(const CString& path, CString& folder, CString& name, CString& extension) {
  const int separator = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  const int dot = path.ReverseFind('.');
  if (separator < 0 && dot < 0) return false;
  folder = path.Left(separator + 1);
  name = path.Mid(separator + 1);
  extension = dot > separator ? path.Mid(dot + 1) : CString();
  return true;
}

// "Failed to load the file" and why in the status bar, through the job when
// there is one. A job told to stop has not failed: its end tells the stop.
void ReportLoadFailure(CDXThread* thread, const CString& reason) {
  if (thread != NULL && thread->StopRequested()) return;
  if (thread != NULL)
    thread->SetMessageText(IDS_FAILED_TO_LOAD_FILE, reason);
  else if (GetMainFrame() != NULL)
    GetMainFrame()->SetMessageText(IDS_FAILED_TO_LOAD_FILE, reason);
}

// While it lives, what a job that was told to stop lets go of is freed on a
// thread of its own: the close that stopped it waits for the job, not for
// the freeing of all that it made.
std::optional<CDeferredFreeing> FreeingOfStoppedJob(CDXThread* thread) {
  if (thread == NULL || !thread->StopRequested()) return std::nullopt;
  return std::optional<CDeferredFreeing>(std::in_place, FreeInBackground);
}

}  // namespace

// The frame's new transform: scaled down when it is larger than the largest
// imported diameter, then moved so that its centre stands at the first free
// place in front of the camera.
static D3DXMATRIX PlaceInFrontOfCamera(CFrame* frame, CCameraFrame* camera) {
  float radius = frame->GetRadiusFS();
  D3DXVECTOR3 centre = *frame->GetCenterFS();
  D3DXMATRIX scaling;
  D3DXMatrixIdentity(&scaling);
  if (2.0f * radius > kLargestImportedDiameter) {
    const float factor = kLargestImportedDiameter / (2.0f * radius);
    D3DXMatrixScaling(&scaling, factor, factor, factor);
    CGSphere sphere = frame->ConvertBoundingSpherePFS(&scaling, false);
    centre = *sphere.GetCenterFS();
    radius = sphere.GetRadiusFS();
  }
  const D3DXVECTOR3 place = camera->FindEmptyPositionPFS(radius);
  D3DXMATRIX translation;
  D3DXMatrixTranslation(&translation, place.x - centre.x, place.y - centre.y, place.z - centre.z);
  D3DXMATRIX transform = frame->GetTransformMatrix(false);
  D3DXMATRIX placed = transform * scaling * translation;
  return placed;
}

// A flat frame whose plane holds the camera's look vector is seen edge-on
// and shows nothing: the camera turns by a third of a right angle to look
// at it from above (or from beside, for an upright one).
static void TurnTowardsFlatFrame(CFrame* frame, CCameraFrame* camera) {
  CGBox box = frame->ConvertBoundingBoxPFS(NULL, false);
  if (box.IsZeroSizeBox()) return;
  D3DXVECTOR3 look = camera->ComputeLookVectorPFS(false), up = camera->ComputeUpVectorPFS(false), right;
  D3DXVec3Normalize(&look, &look);
  D3DXVec3Normalize(&up, &up);
  D3DXVec3Cross(&right, &up, &look);
  const D3DXVECTOR3 axes[3] = {right, up, look};
  float extent[3];
  for (int axis = 0; axis < 3; ++axis) {
    float low = FLT_MAX, high = -FLT_MAX;
    for (int corner = 0; corner < 8; ++corner) {
      const float along = D3DXVec3Dot(&box.GetCornersFS()[corner], &axes[axis]);
      low = std::min(low, along);
      high = std::max(high, along);
    }
    extent[axis] = high - low;
  }
  const float thin = 0.02f * std::max({extent[0], extent[1], extent[2]});
  if (extent[2] <= thin) return;
  const float angle = D3DX_PI / 6;
  D3DXVECTOR3 newLook, newUp = up;
  if (extent[1] <= thin) {
    newLook = look * std::cos(angle) - up * std::sin(angle);
    newUp = up * std::cos(angle) + look * std::sin(angle);
  } else if (extent[0] <= thin) {
    newLook = look * std::cos(angle) + right * std::sin(angle);
  } else {
    return;
  }
  const D3DXVECTOR3 eye = camera->ComputeEyePointPFS(false), lookAt = eye + newLook;
  camera->SetTransformMatrix(&eye, &lookAt, &newUp, false, false);
}

void CDXDoc::Insert3dObjectFromFile(char* fileTitle, char* fileName, char* pathName, char* folder,
                                    const char* extension) {
  if (!DeviceReady()) return;
  try {
    const bool is3ds = CString(extension).CompareNoCase("3ds") == 0;
    const bool isX = CString(extension).CompareNoCase("x") == 0;
    if (is3ds || isX) {
      if (GetSplitterFrame() != NULL) GetSplitterFrame()->DisplayReductionManager();
      CCameraFrame* camera = GetMasterCamera();
      if (camera == NULL) throw "\nThe view is not initialized properly.";
      if (isX)
        m_ThreadsManager.InsertXFileObjects(this, fileTitle, fileName, pathName, folder, camera);
      else if (g_appOptions.dw3dsLoadingMethod != 0)
        m_ThreadsManager.InsertConverted3dsFileObjects(this, fileTitle, fileName, pathName, folder, camera);
      else
        m_ThreadsManager.Insert3dsFileObjects(this, fileTitle, fileName, pathName, folder, camera);
    }
    if (GetSplitterFrame() != NULL && GetSplitterFrame()->GetActive3DView() != NULL)
      GetSplitterFrame()->SetActivePane(GetSplitterFrame()->GetActive3DView());
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    ShowLoadFailure(pathName);
  } catch (CException* exception) {
    DEBUG_TRACE("\nCException() raised.");
    exception->Delete();
    ShowLoadFailure(pathName);
  }
}

// The document lets go of a frame that is about to leave the world.
void CDXDoc::ForgetJobFrame(CFrame* frame) {
  if (frame == NULL) return;
  CFrame* worked = frame;
  m_pLastWorkedFrame.compare_exchange_strong(worked, NULL);
  // No camera goes on framing it (the main thread adds and removes cameras
  // meanwhile: the world reads them under its list's lock).
  GetWorldDataList()->ForgetCamerasFraming(frame);
  // A job waits; the main thread (a deletion's, which holds it already)
  // tries it once, and a busy lock throws.
  CMutexLock lock(m_SelectedFrameMutex, true, false);
  if (m_pSelectedFrame == frame) SetSelectedFrame(NULL, true);
}

// Takes a frame that a failed job attached out of the world again (a
// deletion that the world refuses leaves it there), or deletes it when it
// was never attached.
void CDXDoc::RemoveJobFrame(CFrame* frame) {
  if (frame == NULL) return;
  ForgetJobFrame(frame);
  if (frame->GetParentRenderFrame() == NULL)
    FreeDataObject(frame);
  else
    GetWorldDataList()->DeleteWorldRenderFrame(frame, false);
}

bool CDXDoc::InsertXFileObjects(char* fileName, char* pathName, char* folder, CCameraFrame* camera,
                                CDXThread* thread) {
  CFrame* frame = NULL;
  CString reason, loaderReason;
  const bool imported = GuardedCall([&] {
    frame = new CFrame;
    if (FAILED(frame->Initialize(fileName)))
      throw "\nError: CFrame::Initialize() failed in CDXDoc::InsertXFileObjects().";
    frame->SetOriginalFrameFlag(false);
    if (thread != NULL) thread->SetThreadOutput(frame->GetName());
    CXFile file;
    if (!file.LoadXfile(pathName, frame, *GetWorldDataList(), folder, thread)) {
      loaderReason = file.GetFailureText();
      throw "\nError: CXFile::LoadXfile() failed in CDXDoc::InsertXFileObjects().";
    }
    // The walks over what was loaded see the job's stop when the document
    // closes (a stop of the job alone lets the import end: taking the frame
    // out of the world again is a deletion, which takes longer).
    CWalkStopPoint stopPoint(thread, &m_bClosing);
    if (!camera->GetParentRenderFrame()->AddChildRenderFrame(eOwnedChild, frame, false))
      throw "\nError: The frame that the imported frame goes below has gone.";
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    GetWorldDataList()->UpdateWorldTransforms(identity, NULL, false);
    if (!frame->ComputeBoundingObjectsHierarchy(false, false, false))
      throw "\nError: CFrame::ComputeBoundingObjectsHierarchy() failed in CDXDoc::InsertXFileObjects().";
    frame->SetFrameMetricsComputed(true);
    D3DXMATRIX placed = PlaceInFrontOfCamera(frame, camera);
    frame->SetTransformMatrix(&placed, true, CFrame::eReplace, true, false);
    FinishImport(frame, camera, thread);
  }, &reason);
  if (!imported) {
    UndoImport(frame, camera, thread);
    // The user learns that the file did not come in, and why (the loader
    // tells its own failures).
    if (loaderReason.IsEmpty()) ReportLoadFailure(thread, reason);
  }
  return imported;
}

bool CDXDoc::Insert3dsFileObjects(char* fileName, char* pathName, char* folder, CCameraFrame* camera,
                                  CDXThread* thread) {
  CFrame* frame = NULL;
  CString reason, importerReason;
  // Loading: a failure here deletes the frame, which is not attached yet.
  const bool loaded = GuardedCall([&] {
    frame = new CFrame;
    if (FAILED(frame->Initialize(fileName)))
      throw "\nError: CFrame::Initialize() failed in CDXDoc::InsertXFileObjects().";
    frame->SetOriginalFrameFlag(false);
    if (thread != NULL) thread->SetThreadOutput(frame->GetName());
    if (!Import3dsFile(pathName, folder, frame, thread)) {
      importerReason = Get3dsFailureText();
      throw "\nError: Import3dsFile() failed ";
    }
    // The frame is not in the world yet: the walk sees any stop.
    CWalkStopPoint stopPoint(thread);
    if (!frame->ComputeBoundingObjectsHierarchy(false, false, false))
      throw "\nError: CFrame::ComputeBoundingObjectsHierarchy() failed in CDXDoc::InsertXFileObjects().";
  }, &reason);
  if (!loaded) {
    ReportLoadFailure(thread, importerReason.IsEmpty() ? reason : importerReason);
    const auto background = FreeingOfStoppedJob(thread);
    RemoveJobFrame(frame);
    return false;
  }
  const bool imported = GuardedCall([&] {
    frame->SetFrameMetricsComputed(true);
    D3DXMATRIX placed = PlaceInFrontOfCamera(frame, camera);
    // As in InsertXFileObjects.
    CWalkStopPoint stopPoint(thread, &m_bClosing);
    if (!camera->GetParentRenderFrame()->AddChildRenderFrame(eOwnedChild, frame, false))
      throw "\nError: The frame that the imported frame goes below has gone.";
    frame->SetTransformMatrix(&placed, true, CFrame::eReplace, true, false);
    FinishImport(frame, camera, thread);
  });
  if (!imported) UndoImport(frame, camera, thread);
  return imported;
}

bool CDXDoc::InsertConverted3dsFileObjects(char* fileName, char* pathName, char* folder, CCameraFrame* camera,
                                           CDXThread* thread) {
  // The main frame's converter, which the jobs of other documents use at
  // the same time: its failure text is this thread's own.
  CDXMainFrame* mainFrame = GetMainFrame();
  C3DSFileConverter localConverter;
  C3DSFileConverter* converter = mainFrame != NULL ? mainFrame->Get3DSFileConverter() : &localConverter;
  CString xPath;
  if (!converter->Convert3DSFile(fileName, pathName, folder, xPath, thread)) {
    DEBUG_TRACE("\nError: C3DSFileConverter::Convert3DSFile() failed in CDXDoc::Insert3dsFileObjects().");
    ReportLoadFailure(thread, converter->GetFailureText());
    return false;
  }
  bool imported = false;
  if (thread == NULL || thread->WaitForThreadPlayingEvent()) {
    imported = InsertXFileObjects(fileName, const_cast<char*>(static_cast<LPCSTR>(xPath)), folder, camera, thread);
    if (!imported) DEBUG_TRACE("\nError: CDXDoc::InsertXFileObjects() failed in CDXDoc::Insert3dsFileObjects().");
  }
  // The converted file was only a step on the way.
  std::remove(xPath);
  return imported;
}

// The end of a successful import: the frame becomes the last worked frame,
// is selected and viewed whole, and its animation sets join the world.
void CDXDoc::FinishImport(CFrame* frame, CCameraFrame* camera, CDXThread* thread) {
  // Skinned meshes are drawn from their bones' world transforms: those of
  // the place the frame has just been given.
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  GetWorldDataList()->UpdateWorldTransforms(identity, NULL, false);
  m_pLastWorkedFrame = frame;
  SetSelectedFrameL(frame);
  camera->SetViewAllFrame(frame);
  TurnTowardsFlatFrame(frame, camera);
  camera->ViewAllFrame2(frame, false);
  GetWorldDataList()->InitializeAnimationSetList(NULL);
  if (thread != NULL) thread->FillAnimationSetsCombo();
}

// A failed import leaves no frame in the world and nothing selected; one
// that the document's close stopped once its frame was in the world leaves
// the frame to the world, which goes whole with the document.
void CDXDoc::UndoImport(CFrame* frame, CCameraFrame* camera, CDXThread* thread) {
  const auto background = FreeingOfStoppedJob(thread);
  if (camera != NULL) camera->SetViewAllFrame(NULL);
  GetWorldDataList()->UnselectSelectedFrame();
  if (m_bClosing && frame != NULL && frame->GetParentRenderFrame() != NULL)
    ForgetJobFrame(frame);
  else
    RemoveJobFrame(frame);
}

bool CDXDoc::ProcessDroppedFile(const char* path) {
  if (!DeviceReady()) return false;
  CString folder, name, extension;
  if (!SplitDroppedPath(path, folder, name, extension)) return false;
  try {
    SetTitle(name);
    const bool is3ds = extension.CompareNoCase("3ds") == 0;
    const bool isX = extension.CompareNoCase("x") == 0;
    if (is3ds || isX) {
      if (GetSplitterFrame() != NULL) GetSplitterFrame()->DisplayReductionManager();
      CCameraFrame* camera = GetMasterCamera();
      if (camera == NULL) throw "\nThe view is not initialized properly.";
      // A dropped .3ds file always goes through the own importer.
      if (isX)
        m_ThreadsManager.InsertXFileObjects(this, name, name, path, folder, camera);
      else
        m_ThreadsManager.Insert3dsFileObjects(this, name, name, path, folder, camera);
    }
    if (GetSplitterFrame() != NULL && GetSplitterFrame()->GetActive3DView() != NULL)
      GetSplitterFrame()->SetActivePane(GetSplitterFrame()->GetActive3DView());
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    ShowLoadFailure(path);
  } catch (CException* exception) {
    exception->Delete();
    ShowLoadFailure(path);
  }
  return true;
}

bool CDXDoc::InsertXFileObjects(CFileDialog& dialog, CCameraFrame* camera) {
  CString name = dialog.GetFileName();
  CString path = dialog.GetPathName();
  CString folder = path.Left(path.GetLength() - name.GetLength());
  return InsertXFileObjects(const_cast<char*>(static_cast<LPCSTR>(name)), const_cast<char*>(static_cast<LPCSTR>(path)),
                            const_cast<char*>(static_cast<LPCSTR>(folder)), camera, NULL);
}
