/*
 * Implements the reduction methods form. It chooses between the progressive-mesh and
 * connectivity-mesh methods, and with them the toolbar and options form that the splitter frame
 * shows. It also shows the display choices and colours, and lets the user pick a progressive mesh
 * under the document's selected frame, with a slider for the percentage displayed. The combo and
 * slider follow the document's selected frame and mesh. They are read only while the document's
 * mutexes and object locks are held, and these are taken with Trylock. When any of them is busy,
 * m_bDisplayPending records that DisplaySharedObjectsRTLIL should try again later. Each combo
 * entry stores its CDXPMesh pointer as item data (NULL for the all-meshes entry), and ForgetObject
 * removes the pointers of objects that go away.
 */
#include "reduction_methods_form.h"

#include <basemesh.h>
#include <dxpmesh.h>
#include <garbagelist.h>
#include <tracelog.h>

#include <algorithm>

#include "dx_doc.h"
#include "dx_splitter_frame.h"
#include "main_frame.h"
#include "resource.h"
#include "setting_fields.h"

IMPLEMENT_DYNCREATE(CReductionMethodsFormView, COptionFormView)

BEGIN_MESSAGE_MAP(CReductionMethodsFormView, COptionFormView)
ON_CBN_SELCHANGE(IDC_PMESH_COMBO, OnSelchangeComboSelectedPmesh)
ON_WM_HSCROLL()
ON_EN_CHANGE(IDC_PERCENT_DISPLAYED, OnChangeDesiredPercentageDisplayedEdit)
ON_EN_CHANGE(IDC_AREA_TOLERANCE, OnChangeAnyEdit)
ON_EN_CHANGE(IDC_VOLUME_TOLERANCE, OnChangeAnyEdit)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_AREA_TOLERANCE, OnDeltaposAllSpinners)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_VOLUME_TOLERANCE, OnDeltaposAllSpinners)
ON_BN_CLICKED(IDC_AREA_CHECK, OnMaximumMeshDeltaSurfaceCheck)
ON_BN_CLICKED(IDC_VOLUME_CHECK, OnMaximumMeshDeltaBoundingBoxCheck)
ON_BN_CLICKED(IDC_SHOW_ACTIVE_EDGES, OnShowActiveEdges)
ON_BN_CLICKED(IDC_SHOW_ACTIVE_VERTICES, OnShowActiveVertices)
ON_BN_CLICKED(IDC_SHOW_REMOVED_VERTICES, OnShowRemovedVertices)
ON_BN_CLICKED(IDC_COLOR_NEW_TRIANGLES, OnColorNewFaces)
ON_BN_CLICKED(IDC_FILLING_SOLID, OnFillingSolidRadio)
ON_BN_CLICKED(IDC_FILLING_WIREFRAME, OnFillingWireframeRadio)
ON_BN_CLICKED(IDC_SHADING_GOURAUD, OnShadingGouraudRadio)
ON_BN_CLICKED(IDC_SHADING_FLAT, OnShadingFlatRadio)
ON_STN_CLICKED(IDC_SAMPLE_ACTIVE_EDGES, OnPictureActiveEdgesColorSample)
ON_STN_CLICKED(IDC_SAMPLE_SELECTED_PMESH, OnPictureSelectedPmeshColor)
ON_STN_CLICKED(IDC_SAMPLE_ACTIVE_VERTICES, OnPictureActiveVerticesColorSample)
ON_STN_CLICKED(IDC_SAMPLE_REMOVED_VERTICES, OnPictureRemovedVerticesColorSample)
ON_STN_CLICKED(IDC_SAMPLE_CREATED_TRIANGLES, OnPictureCreatedTrianglesColorSample)
ON_BN_CLICKED(IDC_APPLY_PMESH_DISPLAY, OnApplyPmeshDisplayOptionsButton)
ON_BN_CLICKED(IDC_RESET_DISPLAY_OPTIONS, OnResetDefaultDisplayOptionsButton)
ON_BN_CLICKED(IDC_METHOD_PMESH, OnProgressiveMeshMethodRadio)
ON_BN_CLICKED(IDC_METHOD_CMESH, OnConnectivityMeshMethodRadio)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {

// The controls that show a progressive-mesh frame's level; the sample of the
// selected mesh stays usable when they are disabled.
const int kLevelControls[] = {IDC_PERCENT_SLIDER,      IDC_PERCENT_DISPLAYED,    IDC_PMESH_COMBO,
                              IDC_SPIN_VOLUME_TOLERANCE, IDC_SPIN_AREA_TOLERANCE, IDC_VOLUME_TOLERANCE,
                              IDC_AREA_TOLERANCE,      IDC_AREA_CHECK,           IDC_VOLUME_CHECK};

// Releases the locks that DisplaySharedObjectsRTL took, whatever happens.
struct SHeldLocks {
  // The locks are recorded in the order taken. The destructor releases the objects first and then
  // the mutexes, so every path out of DisplaySharedObjectsRTL, including an early return or a
  // throw, releases exactly what was taken.
  CMutex* mutexes[3] = {NULL, NULL, NULL};
  CXFileDataObject* objects[2] = {NULL, NULL};
  ~SHeldLocks() {
    for (CXFileDataObject* object : objects) {
      if (object != NULL) object->Unlock();
    }
    for (CMutex* mutex : mutexes) {
      if (mutex != NULL) mutex->Unlock();
    }
  }
};

}  // namespace

CReductionMethodsFormView::CReductionMethodsFormView()
    : COptionFormView(IDD_REDUCTION_METHODS_FORM, "reduction methods"),
      m_cvSelectedPMesh{},
      m_nReductionMethod(-1),
      m_fPercentageDisplayed(0.0f),
      m_bVolumeCheck(0),
      m_fVolumeTolerance(0.0f),
      m_fAreaTolerance(0.0f),
      m_bAreaCheck(0) {
  // A virtual call in the constructor resolves to this class's ClearContent, so the shown objects
  // start out NULL.
  ClearContent();
}

CReductionMethodsFormView::~CReductionMethodsFormView() { DestroyContent(); }

void CReductionMethodsFormView::ClearContent() {
  COptionFormView::ClearContent();
  // The shown frame and mesh are not owned by the form; they are only compared with the document's
  // and ForgetObject's pointers.
  m_pShownPMesh = NULL;
  m_pShownFrame = NULL;
  m_eShownFrameType = CFrame::ePlainFrame;
  m_bDisplayPending = false;
  m_cvSelectedPMesh = D3DCOLORVALUE{};
}

void CReductionMethodsFormView::SetFormInDocument(CDXDoc* document, bool present) {
  if (present || document->GetReductionMethodsFormView() == this) {
    document->SetReductionMethodsFormView(present ? this : NULL);
  }
}

void CReductionMethodsFormView::AttachControls() {
  const SSettingRange percent = GetSettingRange(&CONFIGFILE::fPMeshPercent);
  // The slider takes whole numbers, so the percentage setting's range is truncated (for example, 0
  // to 100). Ticks and page steps fall every 10 percent.
  m_PercentageSlider.SetRange(static_cast<int>(percent.lowest), static_cast<int>(percent.highest));
  m_PercentageSlider.SetTicFreq(10);
  m_PercentageSlider.SetPageSize(10);
  // The percentage edit has no up-down (spin 0); the slider plays that role.
  AttachFloatEdits({{&m_PercentageDisplayedEdit, IDC_PERCENT_DISPLAYED, 0, &CONFIGFILE::fPMeshPercent},
                    {&m_AreaToleranceEdit, IDC_AREA_TOLERANCE, IDC_SPIN_AREA_TOLERANCE,
                     &CONFIGFILE::fAreaTolerancePercent},
                    {&m_VolumeToleranceEdit, IDC_VOLUME_TOLERANCE, IDC_SPIN_VOLUME_TOLERANCE,
                     &CONFIGFILE::fVolumeTolerancePercent}});
}

void CReductionMethodsFormView::DoDataExchange(CDataExchange* exchange) {
  COptionFormView::DoDataExchange(exchange);
  // On the first exchange, which Initialize runs before AttachControls, these calls subclass the
  // combo and slider, so AttachControls can set the slider's range.
  DDX_Control(exchange, IDC_PMESH_COMBO, m_PMeshCombo);
  DDX_Control(exchange, IDC_PERCENT_SLIDER, m_PercentageSlider);
  m_Display.Exchange(exchange);
  DDX_Radio(exchange, IDC_METHOD_PMESH, m_nReductionMethod);
  DDX_SettingText(exchange, IDC_PERCENT_DISPLAYED, m_fPercentageDisplayed, &CONFIGFILE::fPMeshPercent);
  DDX_Check(exchange, IDC_VOLUME_CHECK, m_bVolumeCheck);
  DDX_SettingText(exchange, IDC_VOLUME_TOLERANCE, m_fVolumeTolerance, &CONFIGFILE::fVolumeTolerancePercent);
  DDX_SettingText(exchange, IDC_AREA_TOLERANCE, m_fAreaTolerance, &CONFIGFILE::fAreaTolerancePercent);
  DDX_Check(exchange, IDC_AREA_CHECK, m_bAreaCheck);
}

void CReductionMethodsFormView::ValuesFrom(const CONFIGFILE& config) {
  m_Display.From(config);
  m_nReductionMethod = config.dwReductionMethod == 0 ? 0 : 1;
  m_fPercentageDisplayed = config.fPMeshPercent;
  m_cvSelectedPMesh = config.cvSelectedPMesh;
  m_bVolumeCheck = config.bVolumeCheck != 0;
  m_fVolumeTolerance = config.fVolumeTolerancePercent;
  m_fAreaTolerance = config.fAreaTolerancePercent;
  m_bAreaCheck = config.bAreaCheck != 0;
}

void CReductionMethodsFormView::OnFormFilled() {
  // The slider position is truncated from the percentage, so 37.8 shows as 37.
  if (m_PercentageSlider.m_hWnd != NULL) m_PercentageSlider.SetPos(static_cast<int>(m_fPercentageDisplayed));
  InvalidateActiveEdgesColorSample();
  InvalidateSelectedPMeshColorSample();
  // The method's toolbar and options form are shown, the device takes the loaded shading and
  // filling, and the combo and slider are rebuilt from the document's selection.
  ShowMethodTools();
  SetDeviceShading(static_cast<DWORD>(m_Display.shading));
  SetDeviceFilling(static_cast<DWORD>(m_Display.filling));
  DisplaySharedObjectsRTL();
}

void CReductionMethodsFormView::ShowMethodTools() {
  CDXMainFrame* main = GetMainFrame();
  // 0 is the progressive mesh. Its toolbar is created only when missing; for the connectivity
  // mesh, the main frame's connectivity toolbar is created only while the progressive-mesh toolbar
  // exists.
  if (m_nReductionMethod == 0) {
    if (main != NULL && !main->PMeshPolygonReductionToolBarCreated()) main->CreatePMeshPolygonReductionToolbar();
    if (CDXSplitterFrame* frame = GetSplitterFrame()) frame->CreatePMeshOptionsFormView();
  } else {
    if (main != NULL && main->PMeshPolygonReductionToolBarCreated()) main->CreateCMeshPolygonReductionToolbar();
    if (CDXSplitterFrame* frame = GetSplitterFrame()) frame->CreateCMeshOptionsFormView();
  }
}

void CReductionMethodsFormView::ValuesInto(CONFIGFILE& config) {
  m_Display.Into(config);
  config.dwReductionMethod = static_cast<DWORD>(m_nReductionMethod == 1 ? 1 : 0);
  config.fPMeshPercent = m_fPercentageDisplayed;
  config.bAreaCheck = m_bAreaCheck != 0 ? 1 : 0;
  config.fAreaTolerancePercent = m_fAreaTolerance;
  config.bVolumeCheck = m_bVolumeCheck != 0 ? 1 : 0;
  config.fVolumeTolerancePercent = m_fVolumeTolerance;
  config.cvSelectedPMesh = m_cvSelectedPMesh;
}

void CReductionMethodsFormView::SetPMeshCreationDisplayOptions() {
  // Sets the display for a newly created progressive mesh: half the mesh is shown, both tolerance
  // checks are off, and the values are pushed into the controls and committed.
  m_fPercentageDisplayed = 50.0f;
  if (m_PercentageSlider.m_hWnd != NULL) m_PercentageSlider.SetPos(50);
  m_bAreaCheck = 0;
  m_bVolumeCheck = 0;
  UpdateControls();
  SetInDocument();
}

// ---------------------------------------------------------------------------
// The combo and the slider

bool CReductionMethodsFormView::DisplaySharedObjectsRTL() {
  CDXDoc* document = GetDXDoc();
  // Without a document or a combo window there is nothing to fill; this happens, for example,
  // before the first exchange has subclassed the combo.
  if (document == NULL || m_PMeshCombo.m_hWnd == NULL) return false;
  try {
    SHeldLocks held;
    CMutex* mutexes[3] = {document->GetSelectedFrameMutex(), document->GetSelectedPMeshMutex(),
                          &document->GetDXMeshListMutex()};
    // The locks are taken in a fixed order: the selected frame's, then the selected mesh's, then
    // the mesh list's. The first busy one marks the display pending and returns, and SHeldLocks
    // releases those already held.
    for (int at = 0; at < 3; ++at) {
      if (!mutexes[at]->Trylock()) {
        m_bDisplayPending = true;
        return false;
      }
      held.mutexes[at] = mutexes[at];
    }
    CFrame* frame = document->GetSelectedFrame();
    CDXPMesh* pmesh = document->GetSelectedPMesh();
    CXFileDataObject* objects[2] = {frame, pmesh};
    for (int at = 0; at < 2; ++at) {
      // A missing selection is not an error: a NULL frame empties the combo, and a NULL mesh
      // selects the all-meshes entry.
      if (objects[at] == NULL) continue;
      if (!objects[at]->Trylock()) {
        m_bDisplayPending = true;
        return false;
      }
      held.objects[at] = objects[at];
    }
    // The fill and the slider throw message strings when an object is busy. Those are caught
    // below, and m_bDisplayPending keeps its earlier value on that path.
    FillPMeshComboTL(frame, pmesh);
    SetSlider(m_pShownFrame, m_pShownPMesh, true);
    m_bDisplayPending = false;
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  } catch (CException* failure) {
    failure->Delete();
    return false;
  }
  return true;
}

void CReductionMethodsFormView::DisplaySharedObjectsRTLIL() {
  // Only a display that an earlier call found blocked is tried again.
  if (m_bDisplayPending) DisplaySharedObjectsRTL();
}

// The argument is not used: the document's selection is read again under its locks.
void CReductionMethodsFormView::OnSetSelectedFrame(CFrame*) { DisplaySharedObjectsRTL(); }

void CReductionMethodsFormView::OnSetSelectedPMesh(CDXPMesh*) { DisplaySharedObjectsRTL(); }

void CReductionMethodsFormView::ForgetObject(CXFileDataObject* object) {
  // When the shown frame goes, the combo is emptied and both shown pointers are cleared. Another
  // object counts only when it is a CDXPMesh: its entry is removed, and if the shown mesh was
  // removed, entry 0 is selected without telling the document.
  if (object == NULL) return;
  if (object == m_pShownFrame) {
    m_PMeshCombo.ResetContent();
    m_pShownFrame = NULL;
    m_pShownPMesh = NULL;
    return;
  }
  auto* pmesh = dynamic_cast<CDXPMesh*>(object);
  if (pmesh == NULL) return;
  if (pmesh == m_pShownPMesh) m_pShownPMesh = NULL;
  if (DeleteComboPMeshEntry(pmesh) && m_pShownPMesh == NULL && m_PMeshCombo.GetCount() > 0) m_PMeshCombo.SetCurSel(0);
}

void CReductionMethodsFormView::FillPMeshComboTL(CFrame* frame, CDXPMesh* pmesh) {
  bool rebuilt = false;
  // The combo is rebuilt when the frame changes or when the same frame has changed type, for
  // example when it has become a progressive-mesh frame.
  if (frame != m_pShownFrame || (frame != NULL && frame->GetFrameType() != m_eShownFrameType)) {
    m_PMeshCombo.ResetContent();
    if (frame != NULL) {
      // The NULL entry goes first, so index 0 is "All meshes in selected frame".
      AddComboPMeshEntryTL(NULL, frame);
      FillPMeshCombo2TL(frame);
    }
    m_pShownFrame = frame;
    m_eShownFrameType = frame != NULL ? frame->GetFrameType() : CFrame::ePlainFrame;
    SetPMeshComboWidth();
    rebuilt = true;
  }
  // GetComboPMeshEntry(NULL) finds the all-meshes entry, so the pmesh == NULL test is what sends a
  // NULL mesh here. Example: when the document's selected mesh lies under another frame, its entry
  // is -1, entry 0 is selected, and the document's selection is set to NULL.
  int entry = GetComboPMeshEntry(pmesh);
  if (entry < 0 || pmesh == NULL) {
    if (m_PMeshCombo.GetCount() > 0) m_PMeshCombo.SetCurSel(0);
    m_pShownPMesh = NULL;
    if (pmesh != NULL || rebuilt) {
      if (CDXDoc* document = GetDXDoc()) document->SetSelectedPMeshRTL(NULL);
    }
    return;
  }
  // The same mesh in an unchanged combo needs no new selection.
  if (pmesh == m_pShownPMesh && !rebuilt) return;
  m_PMeshCombo.SetCurSel(entry);
  m_pShownPMesh = pmesh;
}

void CReductionMethodsFormView::FillPMeshCombo2TL(CFrame* frame) {
  // Each locked object is released by SUnlock on every path out, including the early return, the
  // continue statements and a throw from AddComboPMeshEntryTL.
  frame->Lock(true, false);
  struct SUnlock {
    CXFileDataObject* object;
    ~SUnlock() { object->Unlock(); }
  } unlockFrame{frame};
  if (frame->IsDeleted()) return;
  CChildObjectList& children = frame->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos != NULL;) {
    CChildObject* entry = children.GetNext(pos);
    // Reference entries and entries without an object are skipped, so a mesh reached through a
    // reference is not listed.
    if (entry == NULL || entry->IsReference() || entry->GetXfileDataObject() == NULL) continue;
    CXFileDataObject* child = entry->GetXfileDataObject();
    child->Lock(true, false);
    SUnlock unlockChild{child};
    if (child->IsDeleted()) continue;
    if (auto* mesh = dynamic_cast<CBaseMesh*>(child)) {
      if (mesh->GetMeshType() == eBaseMeshTypeDXPMesh) {
        AddComboPMeshEntryTL(static_cast<CDXPMesh*>(mesh), frame);
      }
    } else if (auto* childFrame = dynamic_cast<CFrame*>(child)) {
      // The search descends only into child frames for which IsOriginalFrame is true; a
      // progressive mesh under any other kind of frame is not listed.
      if (childFrame->IsOriginalFrame()) FillPMeshCombo2TL(childFrame);
    }
  }
}

bool CReductionMethodsFormView::AddComboPMeshEntryTL(CDXPMesh* pmesh, CFrame* frame) {
  // A mesh that is already listed is not added twice, and false is returned.
  if (GetComboPMeshEntry(pmesh) >= 0) return false;
  CString text = CreateComboPMeshEntryStringTL(pmesh, frame);
  int index = m_PMeshCombo.AddString(text);
  // The thrown message is caught in DisplaySharedObjectsRTL.
  if (index == CB_ERR) throw "\nError: An error occured while adding an entry to the PMesh combo.";
  if (m_PMeshCombo.SetItemData(index, reinterpret_cast<DWORD_PTR>(pmesh)) == CB_ERR) {
    throw "\nError: An error occured while setting an entry data in the PMesh combo.";
  }
  return true;
}

CString CReductionMethodsFormView::CreateComboPMeshEntryStringTL(CDXPMesh* pmesh, CFrame* frame) {
  if (pmesh == NULL) return "All meshes in selected frame";
  // A busy mesh or frame throws rather than waits. Examples: mesh "A" in frame "F" gives "Mesh A
  // in Frame F"; mesh "A" in frame "A" gives "Mesh A"; an unnamed mesh in frame "F" gives "Mesh in
  // Frame F".
  if (!pmesh->Trylock()) throw "\nInfo: Cannot lock the PMesh.";
  CString meshName = pmesh->GetName() != NULL ? pmesh->GetName() : "";
  pmesh->Unlock();
  CString frameName;
  if (frame != NULL) {
    if (!frame->Trylock()) throw "\nInfo: Cannot lock the frame.";
    frameName = frame->GetName() != NULL ? frame->GetName() : "";
    frame->Unlock();
  }
  if (meshName.IsEmpty() && frameName.IsEmpty()) return "Mesh without a name";
  CString text = "Mesh " + meshName;
  if (!frameName.IsEmpty() && frameName != meshName) {
    text += meshName.IsEmpty() ? "in Frame " : " in Frame ";
    text += frameName;
  }
  return text;
}

int CReductionMethodsFormView::GetComboPMeshEntry(CDXPMesh* pmesh) {
  // This is a linear search by item data. A NULL mesh matches the all-meshes entry, and -1 means
  // the mesh is not listed.
  for (int index = 0; index < m_PMeshCombo.GetCount(); ++index) {
    if (m_PMeshCombo.GetItemData(index) == reinterpret_cast<DWORD_PTR>(pmesh)) return index;
  }
  return -1;
}

bool CReductionMethodsFormView::DeleteComboPMeshEntry(CDXPMesh* pmesh) {
  int index = GetComboPMeshEntry(pmesh);
  // False when the mesh is not listed or the combo refuses the deletion.
  return index >= 0 && m_PMeshCombo.DeleteString(static_cast<UINT>(index)) != CB_ERR;
}

void CReductionMethodsFormView::SetPMeshComboWidth() {
  CDC dc;
  LONG widest = 0;
  for (int index = 0; index < m_PMeshCombo.GetCount(); ++index) {
    CString text;
    m_PMeshCombo.GetLBText(index, text);
    widest = std::max(widest, dc.GetTextExtent(text).cx);
  }
  // The drop-down's width is the widest entry's text extent plus room for a vertical scroll bar
  // and the two edges.
  widest += GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE);
  m_PMeshCombo.SetDroppedWidth(static_cast<UINT>(widest));
}

namespace {

// The list of objects waiting to be freed, held for a scope: a busy list with
// tryLock throws its message.
class CGarbageListHold {
 public:
  // Whether the lock was taken is recorded, so the destructor unlocks only a lock this hold
  // actually has.
  explicit CGarbageListHold(bool tryLock) : m_locked(g_FDOGarbageList.LockGarbageList(tryLock)) {}
  ~CGarbageListHold() {
    if (m_locked) g_FDOGarbageList.UnlockGarbageList();
  }
  CGarbageListHold(const CGarbageListHold&) = delete;
  CGarbageListHold& operator=(const CGarbageListHold&) = delete;

 private:
  bool m_locked;
};

}  // namespace

void CReductionMethodsFormView::SetSlider(CFrame* frame, CDXPMesh* pmesh, bool tryLock) {
  CGarbageListHold hold(tryLock);
  // The level controls are usable only for a progressive-mesh frame. The selected mesh's colour
  // sample stays enabled in every case.
  bool levelShown = frame != NULL && frame->GetFrameType() == CFrame::eDXPMeshFrame;
  for (int id : kLevelControls) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(levelShown);
  }
  if (CWnd* sample = GetDlgItem(IDC_SAMPLE_SELECTED_PMESH)) sample->EnableWindow(TRUE);
  if (levelShown) ShowLevel(frame, pmesh, tryLock);
  // Pushes the percentage that ShowLevel computed into the edit, with the fill guard set.
  UpdateControls();
}

void CReductionMethodsFormView::UpdateSlider(CFrame* frame, CDXPMesh* pmesh) {
  // A busy list throws its message: the slider stays where it was.
  CGarbageListHold hold(true);
  ShowLevel(frame, pmesh, false);
}

void CReductionMethodsFormView::ShowLevel(CFrame* frame, CDXPMesh* pmesh, bool tryLock) {
  CDXDoc* document = GetDXDoc();
  if (frame == NULL || document == NULL) return;
  // Whether faces or vertices are counted comes from the document's settings, which the
  // progressive mesh options form commits.
  bool byVertices = document->GetConfig()->dwPMeshByVertices != 0;
  DWORD current = 0, maximum = 0;
  if (pmesh == NULL) {
    // With no single mesh, the frame's totals over its meshes are used.
    current = byVertices ? frame->GetActiveVerticesCount(tryLock) : frame->GetActiveTrianglesCount(tryLock);
    maximum = byVertices ? frame->GetMaxVerticesCount(tryLock) : frame->GetMaxTrianglesCount(tryLock);
  } else if (g_FDOGarbageList.NotDeleted(pmesh)) {
    current = byVertices ? pmesh->GetNumVertices(tryLock) : pmesh->GetNumFaces(tryLock);
    maximum = byVertices ? pmesh->GetMaxVertices(tryLock) : pmesh->GetMaxFaces(tryLock);
  } else {
    // A mesh already waiting to be freed shows 0 of 1, which is 0 percent.
    current = 0;
    maximum = 1;
  }
  // The division is done in double precision. For example, 300 active faces out of 1200 give 25.0,
  // and a maximum of 0 gives 100.
  m_fPercentageDisplayed = maximum == 0 ? 100.0f : static_cast<float>(current * 100.0 / maximum);
  m_PercentageSlider.SetPos(static_cast<int>(m_fPercentageDisplayed));
}

bool CReductionMethodsFormView::SetSliderTL() {
  CDXDoc* document = GetDXDoc();
  if (document == NULL) return false;
  // Both selection mutexes must be held before the document's selection is read; otherwise false
  // is returned and the slider is not touched.
  CMutexLock frameLock(*document->GetSelectedFrameMutex(), true);
  if (!frameLock.IsHeld()) return false;
  CMutexLock pmeshLock(*document->GetSelectedPMeshMutex(), true);
  if (!pmeshLock.IsHeld()) return false;
  try {
    SetSlider(document->GetSelectedFrame(), document->GetSelectedPMesh(), false);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
  // True whenever the locks were held, even when a message was thrown and traced.
  return true;
}

bool CReductionMethodsFormView::TryUpdateSlider() {
  CDXDoc* document = GetDXDoc();
  if (document == NULL) return false;
  // Only the frame mutex is taken, since the form's shown frame and mesh are used rather than the
  // document's selection.
  CMutexLock lock(*document->GetSelectedFrameMutex(), true);
  if (!lock.IsHeld()) return false;
  try {
    UpdateSlider(m_pShownFrame, m_pShownPMesh);
    UpdateControls();
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
  return true;
}

void CReductionMethodsFormView::SetSelectedPMeshDtoV(CDXPMesh* pmesh) {
  // The mesh is shown as the form's selection without the document being told; showing the same
  // mesh again does nothing.
  if (pmesh == m_pShownPMesh) return;
  m_pShownPMesh = pmesh;
  try {
    UpdateSlider(m_pShownFrame, pmesh);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
  UpdateControls();
}

void CReductionMethodsFormView::SetSelectedPMeshVtoD(CDXPMesh* pmesh) {
  // The early check keeps the document from being told about a mesh the form already shows.
  if (pmesh == m_pShownPMesh) return;
  SetSelectedPMeshDtoV(pmesh);
  if (CDXDoc* document = GetDXDoc()) document->SetSelectedPMeshRTL(pmesh);
}

// ---------------------------------------------------------------------------
// Handlers

void CReductionMethodsFormView::OnSelchangeComboSelectedPmesh() {
  int index = m_PMeshCombo.GetCurSel();
  // The entry's item data turns back into its mesh pointer; with no selection, or with the
  // all-meshes entry, the result is NULL.
  m_pShownPMesh = index < 0 ? NULL : reinterpret_cast<CDXPMesh*>(m_PMeshCombo.GetItemData(index));
  if (CDXDoc* document = GetDXDoc()) document->SetSelectedPMeshRTL(m_pShownPMesh);
}

void CReductionMethodsFormView::OnHScroll(UINT code, UINT position, CWnd* scrollBar) {
  // Scroll messages from any other control go to the base class.
  if (scrollBar == NULL || scrollBar != &m_PercentageSlider) {
    CFormView::OnHScroll(code, position, scrollBar);
    return;
  }
  // The slider gives whole percentages. The value is pushed into the edit, committed, and then the
  // document shows the selected mesh at that percentage.
  m_fPercentageDisplayed = static_cast<float>(m_PercentageSlider.GetPos());
  UpdateControls();
  SetInDocument();
  if (CDXDoc* document = GetDXDoc()) document->SetSelectedPMeshPercentageDisplayedRTL();
}

void CReductionMethodsFormView::OnChangeDesiredPercentageDisplayedEdit() { OnChangeAnyEdit(); }

void CReductionMethodsFormView::OnMaximumMeshDeltaSurfaceCheck() { CommitAndFocus(); }
void CReductionMethodsFormView::OnMaximumMeshDeltaBoundingBoxCheck() { CommitAndFocus(); }
void CReductionMethodsFormView::OnShowActiveEdges() { CommitAndFocus(); }
void CReductionMethodsFormView::OnShowActiveVertices() { CommitAndFocus(); }
void CReductionMethodsFormView::OnShowRemovedVertices() { CommitAndFocus(); }
void CReductionMethodsFormView::OnColorNewFaces() { CommitAndFocus(); }

void CReductionMethodsFormView::OnPictureActiveEdgesColorSample() { ChooseColor(IDC_SAMPLE_ACTIVE_EDGES); }
void CReductionMethodsFormView::OnPictureSelectedPmeshColor() { ChooseColor(IDC_SAMPLE_SELECTED_PMESH); }
void CReductionMethodsFormView::OnPictureActiveVerticesColorSample() { ChooseColor(IDC_SAMPLE_ACTIVE_VERTICES); }
void CReductionMethodsFormView::OnPictureRemovedVerticesColorSample() { ChooseColor(IDC_SAMPLE_REMOVED_VERTICES); }
void CReductionMethodsFormView::OnPictureCreatedTrianglesColorSample() { ChooseColor(IDC_SAMPLE_CREATED_TRIANGLES); }

void CReductionMethodsFormView::OnApplyPmeshDisplayOptionsButton() {
  // The controls are read directly, so a typed percentage is used even when OnChangeAnyEdit has
  // not committed it because another edit does not hold a number.
  ReadControls();
  if (CDXDoc* document = GetDXDoc()) document->OnApplyPMeshDisplayOptions(m_fPercentageDisplayed);
}

void CReductionMethodsFormView::OnResetDefaultDisplayOptionsButton() {
  ResetToDefaults();
  if (CDXDoc* document = GetDXDoc()) document->ResetSelectedPMeshPercentageDisplayedRTL(NULL);
}

void CReductionMethodsFormView::OnProgressiveMeshMethodRadio() {
  // The radio is checked before the commit so that DDX_Radio reads the new method; ShowMethodTools
  // then acts on the committed m_nReductionMethod.
  CheckRadioButton(IDC_METHOD_PMESH, IDC_METHOD_CMESH, IDC_METHOD_PMESH);
  SetInDocument();
  ShowMethodTools();
}

void CReductionMethodsFormView::OnConnectivityMeshMethodRadio() {
  CheckRadioButton(IDC_METHOD_PMESH, IDC_METHOD_CMESH, IDC_METHOD_CMESH);
  SetInDocument();
  ShowMethodTools();
}

D3DCOLORVALUE* CReductionMethodsFormView::SampleColor(int sample) {
  // The selected-mesh colour is this form's own member; the other four samples belong to the
  // display choices.
  return sample == IDC_SAMPLE_SELECTED_PMESH ? &m_cvSelectedPMesh : m_Display.SampleColor(sample);
}

void CReductionMethodsFormView::InvalidateActiveEdgesColorSample() { InvalidateSample(IDC_SAMPLE_ACTIVE_EDGES); }
void CReductionMethodsFormView::InvalidateSelectedPMeshColorSample() { InvalidateSample(IDC_SAMPLE_SELECTED_PMESH); }
void CReductionMethodsFormView::InvalidateActiveVerticesColorSample() { InvalidateSample(IDC_SAMPLE_ACTIVE_VERTICES); }
void CReductionMethodsFormView::InvalidateRemovedVerticesColorSample() { InvalidateSample(IDC_SAMPLE_REMOVED_VERTICES); }
void CReductionMethodsFormView::InvalidateCreatedTrianglesColorSample() {
  InvalidateSample(IDC_SAMPLE_CREATED_TRIANGLES);
}
