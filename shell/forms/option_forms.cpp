/*
 * Holds the shared base of the tool pane's option forms and the two value groups that more than
 * one form shows. Initialize runs once from OnInitialUpdate: it pushes the members into the
 * controls, registers the form with its CDXDoc, attaches the edits and fills the form from the
 * document's CONFIGFILE. A user change flows from the controls into the members (ReadControls),
 * then through ValuesInto into a copy of the document's settings, which CDXDoc::SetConfig takes.
 * While m_bFilling is set, the edits' change notifications that the form's own writes cause are
 * not committed. The shading and fill render states are written only when they differ.
 */
#include "option_forms.h"

#include <afxdlgs.h>
#include <d3d8.h>
#include <dxwindoweddevice.h>
#include <materialpresets.h>
#include <tracelog.h>

#include <algorithm>

#include "dx_doc.h"
#include "dx_splitter_frame.h"
#include "numeric_edit.h"
#include "resource.h"
#include "setting_fields.h"

namespace {

// A missing windowed device or a missing D3D device leaves the render state as it is; otherwise
// the state is read first and written only when its value differs from the wanted one.
void SetRenderStateIfDiffers(D3DRENDERSTATETYPE state, DWORD wanted) {
  if (g_pWindowedDevice == NULL) return;
  IDirect3DDevice8* device = g_pWindowedDevice->GetD3DDevice();
  if (device == NULL) return;
  DWORD current = 0;
  device->GetRenderState(state, &current);
  if (current != wanted) device->SetRenderState(state, wanted);
}

}  // namespace

IMPLEMENT_DYNAMIC(COptionFormView, CFormView)

BEGIN_MESSAGE_MAP(COptionFormView, CFormView)
ON_WM_DESTROY()
END_MESSAGE_MAP()

COptionFormView::COptionFormView(UINT templateId, const char* title) : CFormView(templateId), m_pszTitle(title) {}

// Only the flag is reset here; CReductionMethodsFormView overrides this, calls it first and then
// clears its own shown objects.
void COptionFormView::ClearContent() {
  m_bInitialized = false;
}

// Runs from OnDestroy and again from the derived forms' destructors. Their SetFormInDocument
// clears the document's pointer only while it still names this form, so the second call leaves the
// document alone.
void COptionFormView::DestroyContent() {
  if (CDXDoc* document = GetDXDoc()) SetFormInDocument(document, false);
  ClearContent();
}

// DYNAMIC_DOWNCAST gives NULL when the view has no document or one that is not a CDXDoc, so every
// caller checks the result.
CDXDoc* COptionFormView::GetDXDoc() const { return DYNAMIC_DOWNCAST(CDXDoc, GetDocument()); }

// The document must not be NULL; GetSplitterFrame checks it before calling here.
CDXSplitterFrame* COptionFormView::FindSplitterFrame(CDXDoc* document) { return document->GetSplitterFrame(); }

CDXSplitterFrame* COptionFormView::GetSplitterFrame() {
  CDXDoc* document = GetDXDoc();
  return document != NULL ? FindSplitterFrame(document) : NULL;
}

// The base has no colour samples, so OnCtlColor paints nothing and ChooseColor returns at once
// unless a form overrides this.
D3DCOLORVALUE* COptionFormView::SampleColor(int) { return NULL; }

void COptionFormView::OnInitialUpdate() {
  // The result is not checked here: a failed set-up has already unregistered the form and left it
  // uninitialised.
  Initialize();
  CFormView::OnInitialUpdate();
}

bool COptionFormView::Initialize() {
  try {
    CDXDoc* document = GetDXDoc();
    if (document == NULL) {
      m_sFailure.Format("\nError: The %s form has no document.", m_pszTitle);
      // The message is kept in m_sFailure, so the pointer thrown stays valid inside the catch
      // below.
      throw static_cast<const char*>(m_sFailure);
    }
    // The first exchange runs before AttachControls because a form's DDX_Control calls subclass
    // its controls then; the reduction methods form sets its slider's range in AttachControls and
    // needs the slider attached by that time.
    UpdateControls();
    SetFormInDocument(document, true);
    AttachControls();
    // NULL makes FillForm read the document's own settings.
    FillForm(NULL);
  } catch (const char* message) {
    // A message thrown during a fill would leave the flag set and every later edit ignored, so it
    // is cleared here.
    m_bFilling = false;
    DEBUG_TRACE("%s", message);
    DestroyContent();
    return false;
  }
  // Reached only when no step threw; until then OnChangeAnyEdit commits nothing.
  m_bInitialized = true;
  return true;
}

// An entry with spin 0 has no up-down and only its edit is subclassed. Each attached edit is
// remembered so that OnChangeAnyEdit and SetInDocument can check all of them.
void COptionFormView::AttachFloatEdits(std::initializer_list<SFloatEditSpin> edits) {
  for (const SFloatEditSpin& attach : edits) {
    auto* spin = attach.spin != 0 ? static_cast<CSpinButtonCtrl*>(GetDlgItem(attach.spin)) : NULL;
    if ((attach.spin != 0 && spin == NULL) || !attach.edit->SubclassDlgItem(attach.id, this)) {
      m_sFailure.Format("\nError: SubclassDlgItem() failed in %s::Initialize().", GetRuntimeClass()->m_lpszClassName);
      throw static_cast<const char*>(m_sFailure);
    }
    m_attachedEdits.push_back(attach.edit);
    if (spin != NULL) {
      const SSettingRange range = GetSettingRange(attach.field);
      // The up-down's range is integral, so the setting's bounds are truncated: for example, a
      // lowest of 0.5 and a highest of 100.9 give 0 to 100.
      spin->SetRange32(static_cast<int>(range.lowest), static_cast<int>(range.highest));
    }
  }
}

void COptionFormView::AttachTolerances(SReductionTolerances& tolerances) {
  AttachFloatEdits(
      {{&tolerances.percentEdit, IDC_REDUCTION_PERCENT, IDC_SPIN_REDUCTION_PERCENT, &CONFIGFILE::fReductionPercent},
       {&tolerances.normalAngleEdit, IDC_MAX_NORMAL_ANGLE, IDC_SPIN_MAX_NORMAL_ANGLE, &CONFIGFILE::fMaxNormalAngle},
       {&tolerances.areaChangeEdit, IDC_MAX_AREA_CHANGE, IDC_SPIN_MAX_AREA_CHANGE,
        &CONFIGFILE::fMaxAreaChangePercent},
       {&tolerances.faceAreaFactorEdit, IDC_FACE_AREA_FACTOR, IDC_SPIN_FACE_AREA_FACTOR,
        &CONFIGFILE::fFaceAreaFactor}});
}

void COptionFormView::UpdateControls() {
  // UpdateData(FALSE) writes each edit's text, and each write sends a change notification; with
  // the flag set, OnChangeAnyEdit ignores them.
  m_bFilling = true;
  UpdateData(FALSE);
  m_bFilling = false;
}

bool COptionFormView::ReadControls() {
  // The previous flag is restored rather than cleared, so a read made while a fill is under way
  // does not end that fill's protection.
  const bool filling = m_bFilling;
  m_bFilling = true;
  const bool read = UpdateData(TRUE) != FALSE;
  m_bFilling = filling;
  return read;
}

void COptionFormView::FillForm(CONFIGFILE* config) {
  CDXDoc* document = GetDXDoc();
  // A NULL config falls back to the document's settings; with neither available, the members and
  // controls keep what they hold.
  if (config == NULL && document != NULL) config = document->GetConfig();
  if (config == NULL) return;
  ValuesFrom(*config);
  UpdateControls();
  OnFormFilled();
}

void COptionFormView::SetInDocument() {
  CDXDoc* document = GetDXDoc();
  if (document == NULL) return;
  // A control that cannot be read keeps its previous value; once the
  // controls are gone (the form is being destroyed) the members count.
  bool controlsThere = std::all_of(m_attachedEdits.begin(), m_attachedEdits.end(),
                                   [](CFloatEdit* edit) { return edit->GetSafeHwnd() != NULL; });
  if (controlsThere) ReadControls();
  // The form changes a copy of the whole record through ValuesInto, so the settings that other
  // forms show keep their values when the record goes back to the document.
  CONFIGFILE config = *document->GetConfig();
  ValuesInto(config);
  document->SetConfig(&config);
}

void COptionFormView::FocusActive3DView() {
  // Without a document or a splitter frame, the focus stays where it is.
  if (CDXSplitterFrame* frame = GetSplitterFrame()) frame->SetFocusOnActive3DView();
}

// Used by the checks, radios and colour choices, where one click is a finished change.
void COptionFormView::CommitAndFocus() {
  SetInDocument();
  FocusActive3DView();
}

void COptionFormView::ResetToDefaults() {
  CONFIGFILE defaults;
  // Only this form's fields are taken from the default record: FillForm shows them, and
  // SetInDocument reads them back into a copy of the document's settings, so the other forms'
  // settings are not reset.
  SetDefaultConfigData(defaults);
  FillForm(&defaults);
  SetInDocument();
}

void COptionFormView::InvalidateSample(int sample) {
  // The repaint makes the control ask its parent for a colour, and OnCtlColor then paints the
  // sample.
  if (CWnd* control = GetDlgItem(sample)) control->Invalidate();
}

void COptionFormView::ChooseColor(int sample) {
  D3DCOLORVALUE* colour = SampleColor(sample);
  // SampleColor decides whether the id is a colour sample at all; any other id returns here.
  if (colour == NULL) return;
  CColorDialog dialog(RGB(0, 0, 0), 0, this);
  if (dialog.DoModal() != IDOK) return;
  *colour = ConvertWin32Color(dialog.GetColor());
  InvalidateSample(sample);
  CommitAndFocus();
}

void COptionFormView::ChooseShading(int choice) {
  // Choice 0 checks the Gouraud radio and any other choice checks the flat one. The radio is set
  // before the commit because SetInDocument reads the radio group back through DDX_Radio.
  CheckRadioButton(IDC_SHADING_FLAT, IDC_SHADING_GOURAUD, choice == 0 ? IDC_SHADING_GOURAUD : IDC_SHADING_FLAT);
  SetDeviceShading(static_cast<DWORD>(choice));
  CommitAndFocus();
}

void COptionFormView::ChooseFilling(int choice) {
  // Choice 0 checks the solid radio and any other the wireframe one, so the commit's DDX_Radio
  // reads the new choice.
  CheckRadioButton(IDC_FILLING_WIREFRAME, IDC_FILLING_SOLID, choice == 0 ? IDC_FILLING_SOLID : IDC_FILLING_WIREFRAME);
  SetDeviceFilling(static_cast<DWORD>(choice));
  CommitAndFocus();
}

void COptionFormView::OnChangeAnyEdit() {
  if (!m_bInitialized || m_bFilling) return;
  for (CFloatEdit* edit : m_attachedEdits) {
    // While any attached edit fails to parse (for example, an empty field or a lone "-" in the
    // middle of typing), nothing is committed; the next valid keystroke commits every field
    // together.
    if (!edit->IsValidFloat()) return;
  }
  SetInDocument();
}

void COptionFormView::OnDeltaposAllSpinners(NMHDR* header, LRESULT* result) {
  *result = 0;
  // FromHandlePermanent finds only windows that MFC already wraps. The buddy must be a CFloatEdit
  // whose parent is this form, so up-downs of other windows are ignored.
  auto* spin = DYNAMIC_DOWNCAST(CSpinButtonCtrl, CWnd::FromHandlePermanent(header->hwndFrom));
  auto* edit = spin != NULL ? dynamic_cast<CFloatEdit*>(spin->GetBuddy()) : NULL;
  if (edit == NULL || edit->GetParent() != this) return;
  edit->IncrementContent(spin, reinterpret_cast<NM_UPDOWN*>(header), 1.0f);
}

void COptionFormView::OnShadingGouraudRadio() { ChooseShading(0); }
void COptionFormView::OnShadingFlatRadio() { ChooseShading(1); }
void COptionFormView::OnFillingSolidRadio() { ChooseFilling(0); }
void COptionFormView::OnFillingWireframeRadio() { ChooseFilling(1); }

HBRUSH COptionFormView::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
  HBRUSH brush = CFormView::OnCtlColor(dc, control, kind);
  // The default brush is returned whether or not a sample was painted. A sample is painted by
  // filling the control's client area during the colour message.
  if (control == NULL) return brush;
  if (const D3DCOLORVALUE* colour = SampleColor(control->GetDlgCtrlID())) {
    DrawColorSample(dc, control, ConvertD3DColor(*colour));
  }
  return brush;
}

void COptionFormView::DrawColorSample(CDC* dc, CWnd* control, COLORREF colour) {
  RECT rect;
  control->GetClientRect(&rect);
  dc->FillSolidRect(&rect, colour);
}

void COptionFormView::OnDestroy() {
  // The document is released from the form before the window goes, so the document does not keep
  // pointing at a view that is being destroyed.
  DestroyContent();
  CFormView::OnDestroy();
}

// ---------------------------------------------------------------------------
// The groups that two forms share

void SReductionTolerances::Exchange(CDataExchange* exchange) {
  DDX_Check(exchange, IDC_ALLOW_MIDPOINT, allowMidpoint);
  // The setting's field pointer lets DDX_SettingText check the value against that setting's range,
  // as the header describes for ExchangeData-style refusals.
  DDX_SettingText(exchange, IDC_MAX_NORMAL_ANGLE, maxNormalAngle, &CONFIGFILE::fMaxNormalAngle);
  DDX_SettingText(exchange, IDC_MAX_AREA_CHANGE, maxAreaChangePercent, &CONFIGFILE::fMaxAreaChangePercent);
  DDX_SettingText(exchange, IDC_FACE_AREA_FACTOR, faceAreaFactor, &CONFIGFILE::fFaceAreaFactor);
  DDX_SettingText(exchange, IDC_REDUCTION_PERCENT, reductionPercent, &CONFIGFILE::fReductionPercent);
}

void SReductionTolerances::From(const CONFIGFILE& config) {
  reductionPercent = config.fReductionPercent;
  // The settings store 0 or 1; any nonzero flag becomes a checked box.
  allowMidpoint = config.bAllowMidpoint != 0;
  maxNormalAngle = config.fMaxNormalAngle;
  maxAreaChangePercent = config.fMaxAreaChangePercent;
  faceAreaFactor = config.fFaceAreaFactor;
}

void SReductionTolerances::Into(CONFIGFILE& config) const {
  config.fReductionPercent = reductionPercent;
  // Written back as exactly 1 or 0, whatever nonzero value the check left.
  config.bAllowMidpoint = allowMidpoint != 0 ? 1 : 0;
  config.fMaxNormalAngle = maxNormalAngle;
  config.fMaxAreaChangePercent = maxAreaChangePercent;
  config.fFaceAreaFactor = faceAreaFactor;
}

void SReductionTolerances::Clear() {
  allowMidpoint = 0;
  maxNormalAngle = maxAreaChangePercent = faceAreaFactor = reductionPercent = 0.0f;
}

void SDisplayChoices::Exchange(CDataExchange* exchange) {
  DDX_Check(exchange, IDC_SHOW_ACTIVE_EDGES, showActiveEdges);
  DDX_Check(exchange, IDC_SHOW_ACTIVE_VERTICES, showActiveVertices);
  DDX_Check(exchange, IDC_SHOW_REMOVED_VERTICES, showRemovedVertices);
  DDX_Check(exchange, IDC_COLOR_NEW_TRIANGLES, colorNewFaces);
  DDX_Radio(exchange, IDC_SHADING_GOURAUD, shading);
  DDX_Radio(exchange, IDC_FILLING_SOLID, filling);
}

void SDisplayChoices::From(const CONFIGFILE& config) {
  // Any nonzero shade mode shows as the flat radio (1), and any nonzero fill mode as wireframe
  // (1).
  shading = config.dwShadeMode == 0 ? 0 : 1;
  filling = config.dwFillMode == 0 ? 0 : 1;
  showActiveEdges = config.bShowActiveEdges != 0;
  showActiveVertices = config.bShowActiveVertices != 0;
  showRemovedVertices = config.bShowRemovedVertices != 0;
  colorNewFaces = config.bColorCreatedTriangles != 0;
  activeEdges = config.cvActiveEdges;
  activeVertices = config.cvActiveVertices;
  removedVertices = config.cvRemovedVertices;
  createdTriangles = config.cvCreatedTriangles;
}

void SDisplayChoices::Into(CONFIGFILE& config) const {
  // Only 1 is stored as 1, so an unset choice of -1 goes into the settings as 0 (Gouraud or
  // solid).
  config.dwShadeMode = static_cast<DWORD>(shading == 1 ? 1 : 0);
  config.dwFillMode = static_cast<DWORD>(filling == 1 ? 1 : 0);
  config.bShowActiveEdges = showActiveEdges != 0 ? 1 : 0;
  config.bShowActiveVertices = showActiveVertices != 0 ? 1 : 0;
  config.bShowRemovedVertices = showRemovedVertices != 0 ? 1 : 0;
  config.bColorCreatedTriangles = colorNewFaces != 0 ? 1 : 0;
  config.cvActiveEdges = activeEdges;
  config.cvActiveVertices = activeVertices;
  config.cvRemovedVertices = removedVertices;
  config.cvCreatedTriangles = createdTriangles;
}

void SDisplayChoices::Clear() {
  shading = filling = 0;
  showActiveEdges = showActiveVertices = showRemovedVertices = colorNewFaces = 0;
  activeEdges = activeVertices = removedVertices = createdTriangles = D3DCOLORVALUE{};
}

// These are the four display colours; the reduction methods form handles its selected-mesh sample
// before calling here.
D3DCOLORVALUE* SDisplayChoices::SampleColor(int sample) {
  switch (sample) {
    case IDC_SAMPLE_ACTIVE_EDGES:
      return &activeEdges;
    case IDC_SAMPLE_ACTIVE_VERTICES:
      return &activeVertices;
    case IDC_SAMPLE_CREATED_TRIANGLES:
      return &createdTriangles;
    case IDC_SAMPLE_REMOVED_VERTICES:
      return &removedVertices;
    default:
      return NULL;
  }
}

void SetDeviceShading(DWORD choice) {
  // Choice 0 gives Gouraud shading and any other value gives flat shading, so both 1 and 7 give
  // D3DSHADE_FLAT.
  SetRenderStateIfDiffers(D3DRS_SHADEMODE, choice == 0 ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
}

void SetDeviceFilling(DWORD choice) {
  // Choice 0 gives solid filling and any other value gives wireframe.
  SetRenderStateIfDiffers(D3DRS_FILLMODE, choice == 0 ? D3DFILL_SOLID : D3DFILL_WIREFRAME);
}
