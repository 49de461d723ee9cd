/*
 * Holds the reduction tolerances and the display colours of the reduction options form, and moves
 * them between the dialog's controls (DoDataExchange), the config file (ValuesFrom, ValuesInto)
 * and three records. Each getter reads the controls and then packs the two member records,
 * m_Tolerances and m_Display, into a zero-filled record. Each setter copies a record back into the
 * members and then pushes them to the controls with UpdateControls. Check boxes commit at once,
 * and the colour-sample pictures open a colour choice for their own sample.
 */
#include "reduction_options_form.h"

#include <materialpresets.h>

#include <cstring>

#include "dx_doc.h"
#include "dx_splitter_frame.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CReductionOptionsFormView, COptionFormView)

BEGIN_MESSAGE_MAP(CReductionOptionsFormView, COptionFormView)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_REDUCTION_PERCENT, OnDeltaposAllSpinners)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_MAX_NORMAL_ANGLE, OnDeltaposAllSpinners)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_MAX_AREA_CHANGE, OnDeltaposAllSpinners)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_FACE_AREA_FACTOR, OnDeltaposAllSpinners)
ON_BN_CLICKED(IDC_ALLOW_MIDPOINT, OnSinglePointPositionEdgeMidpointCheck)
ON_BN_CLICKED(IDC_SHOW_ACTIVE_EDGES, OnShowActiveEdges)
ON_BN_CLICKED(IDC_SHOW_ACTIVE_VERTICES, OnShowActiveVertices)
ON_BN_CLICKED(IDC_SHOW_REMOVED_VERTICES, OnShowRemovedVertices)
ON_BN_CLICKED(IDC_COLOR_NEW_TRIANGLES, OnColorNewFaces)
ON_BN_CLICKED(IDC_SHADING_GOURAUD, OnShadingGouraudRadio)
ON_BN_CLICKED(IDC_SHADING_FLAT, OnShadingFlatRadio)
ON_BN_CLICKED(IDC_FILLING_SOLID, OnFillingSolidRadio)
ON_BN_CLICKED(IDC_FILLING_WIREFRAME, OnFillingWireframeRadio)
ON_STN_CLICKED(IDC_SAMPLE_ACTIVE_EDGES, OnPictureActiveEdgesColorSample)
ON_STN_CLICKED(IDC_SAMPLE_ACTIVE_VERTICES, OnPictureActiveVerticesColorSample)
ON_STN_CLICKED(IDC_SAMPLE_REMOVED_VERTICES, OnPictureRemovedVerticesColorSample)
ON_STN_CLICKED(IDC_SAMPLE_CREATED_TRIANGLES, OnPictureCreatedTrianglesColorSample)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CReductionOptionsFormView::CReductionOptionsFormView()
    : COptionFormView(IDD_REDUCTION_OPTIONS_FORM, "reduction options") {
  // Puts both member records into their cleared state before any control or config value is read;
  // inside the constructor this call runs this class's override.
  ClearContent();
}

CReductionOptionsFormView::~CReductionOptionsFormView() { DestroyContent(); }

void CReductionOptionsFormView::ClearContent() {
  COptionFormView::ClearContent();
  m_Tolerances.Clear();
  m_Display.Clear();
}

void CReductionOptionsFormView::SetFormInDocument(CDXDoc* document, bool present) {
  // Adding always registers this form. Removing clears the document's pointer only while it still
  // points here, so a stale form cannot unregister the form that replaced it.
  if (present || document->GetReductionOptionsFormView() == this) {
    document->SetReductionOptionsFormView(present ? this : NULL);
  }
}

// The document argument is ignored. DYNAMIC_DOWNCAST gives NULL when the parent frame is not a
// CDXSplitterFrame.
CDXSplitterFrame* CReductionOptionsFormView::FindSplitterFrame(CDXDoc*) {
  return DYNAMIC_DOWNCAST(CDXSplitterFrame, GetParentFrame());
}

void CReductionOptionsFormView::AttachControls() { AttachTolerances(m_Tolerances); }

// The base exchange runs first, then the tolerances, then the display colours.
void CReductionOptionsFormView::DoDataExchange(CDataExchange* exchange) {
  COptionFormView::DoDataExchange(exchange);
  m_Tolerances.Exchange(exchange);
  m_Display.Exchange(exchange);
}

void CReductionOptionsFormView::ValuesFrom(const CONFIGFILE& config) {
  m_Tolerances.From(config);
  m_Display.From(config);
}

// Once new values are loaded, the four colour samples are repainted so they show them.
void CReductionOptionsFormView::OnFormFilled() {
  InvalidateActiveEdgesColorSample();
  InvalidateActiveVerticesColorSample();
  InvalidateRemovedVerticesColorSample();
  InvalidateCreatedTrianglesColorSample();
}

void CReductionOptionsFormView::ValuesInto(CONFIGFILE& config) {
  m_Tolerances.Into(config);
  m_Display.Into(config);
}

// ---------------------------------------------------------------------------
// The form's values as records

REDUCTIONOPTIONS CReductionOptionsFormView::GetReductionOptions() {
  // Reading the controls first makes the record reflect what the user has typed; the
  // GetClassMembers variants pack the members as they are, without reading the controls.
  ReadControls();
  return GetClassMembersReductionOptions();
}

REDUCTIONOPTIONS CReductionOptionsFormView::GetClassMembersReductionOptions() {
  REDUCTIONOPTIONS options;
  // Zero-filling leaves every field that is not assigned below at 0.
  std::memset(&options, 0, sizeof options);
  options.maxNormalAngle = m_Tolerances.maxNormalAngle;
  options.maxAreaChangePercent = m_Tolerances.maxAreaChangePercent;
  options.faceAreaFactor = m_Tolerances.faceAreaFactor;
  // The removed-vertices colour becomes a whole material; SetReductionOptions takes back only its
  // Diffuse part.
  options.removedVerticesMaterial = GetDefaultMaterial(m_Display.removedVertices);
  return options;
}

DISPLAYOPTIONS CReductionOptionsFormView::GetDisplayOptions() {
  ReadControls();
  return GetClassMembersDisplayOptions();
}

DISPLAYOPTIONS CReductionOptionsFormView::GetClassMembersDisplayOptions() {
  DISPLAYOPTIONS options;
  std::memset(&options, 0, sizeof options);
  options.newFacesMaterial = GetDefaultMaterial(m_Display.createdTriangles);
  return options;
}

FORMREDUCTIONOPTIONS CReductionOptionsFormView::GetFormReductionOptions() {
  ReadControls();
  return GetClassMembersFormReductionOptions();
}

FORMREDUCTIONOPTIONS CReductionOptionsFormView::GetClassMembersFormReductionOptions() {
  FORMREDUCTIONOPTIONS options;
  std::memset(&options, 0, sizeof options);
  options.removedVerticesColor = m_Display.removedVertices;
  // Any nonzero stored flag is stored as 1, so a member value of 2 yields allowMidpoint 1.
  options.allowMidpoint = m_Tolerances.allowMidpoint != 0 ? 1 : 0;
  options.maxNormalAngle = m_Tolerances.maxNormalAngle;
  options.maxAreaChangePercent = m_Tolerances.maxAreaChangePercent;
  options.faceAreaFactor = m_Tolerances.faceAreaFactor;
  options.createdTrianglesColor = m_Display.createdTriangles;
  return options;
}

void CReductionOptionsFormView::SetReductionOptions(REDUCTIONOPTIONS& options) {
  // Copies the record into the members and then refreshes the controls, so the form shows the
  // record's values without reading its own controls first.
  m_Display.removedVertices = options.removedVerticesMaterial.Diffuse;
  m_Tolerances.allowMidpoint = options.allowMidpoint != 0;
  m_Tolerances.maxNormalAngle = options.maxNormalAngle;
  m_Tolerances.maxAreaChangePercent = options.maxAreaChangePercent;
  m_Tolerances.faceAreaFactor = options.faceAreaFactor;
  UpdateControls();
}

void CReductionOptionsFormView::SetDisplayOptions(DISPLAYOPTIONS& options) {
  m_Display.createdTriangles = options.newFacesMaterial.Diffuse;
  InvalidateActiveVerticesColorSample();
  UpdateControls();
}

void CReductionOptionsFormView::SetFormReductionOptions(FORMREDUCTIONOPTIONS& options) {
  // The counterpart of GetClassMembersFormReductionOptions: the colours are taken directly as
  // colour values, not from materials.
  m_Display.removedVertices = options.removedVerticesColor;
  m_Tolerances.allowMidpoint = options.allowMidpoint != 0;
  m_Tolerances.maxNormalAngle = options.maxNormalAngle;
  m_Tolerances.maxAreaChangePercent = options.maxAreaChangePercent;
  m_Display.createdTriangles = options.createdTrianglesColor;
  InvalidateActiveVerticesColorSample();
  UpdateControls();
}

// The int argument is not used; each of these calls only pushes the current members back into the
// controls.
void CReductionOptionsFormView::SetRemovingCompletelySurroundedVerticesCheck(int) { UpdateControls(); }
void CReductionOptionsFormView::SetRemovingPartiallySurroundedVerticesCheck(int) { UpdateControls(); }
void CReductionOptionsFormView::SetDesiredNumberOfEdgesCheck(int) { UpdateControls(); }

void CReductionOptionsFormView::SaveOptions() {
  // Reads the controls, then hands the packed record to the document. Nothing is stored when the
  // view has no document.
  FORMREDUCTIONOPTIONS options = GetFormReductionOptions();
  if (CDXDoc* document = GetDXDoc()) document->SetReductionOptions(options);
}

// The colour argument is not stored here; the call only repaints the active-vertices sample.
void CReductionOptionsFormView::SetVertexHandleColor(D3DCOLORVALUE&) { InvalidateActiveVerticesColorSample(); }

// ---------------------------------------------------------------------------
// Handlers

void CReductionOptionsFormView::OnSinglePointPositionEdgeMidpointCheck() { CommitAndFocus(); }
// These check-box handlers share CommitAndFocus and have no logic of their own for a single
// control.
void CReductionOptionsFormView::OnShowActiveEdges() { CommitAndFocus(); }
void CReductionOptionsFormView::OnShowActiveVertices() { CommitAndFocus(); }
void CReductionOptionsFormView::OnShowRemovedVertices() { CommitAndFocus(); }
void CReductionOptionsFormView::OnColorNewFaces() { CommitAndFocus(); }

// Each picture passes its own control ID, which SampleColor later maps to the matching colour in
// m_Display.
void CReductionOptionsFormView::OnPictureActiveEdgesColorSample() { ChooseColor(IDC_SAMPLE_ACTIVE_EDGES); }
void CReductionOptionsFormView::OnPictureActiveVerticesColorSample() { ChooseColor(IDC_SAMPLE_ACTIVE_VERTICES); }
void CReductionOptionsFormView::OnPictureRemovedVerticesColorSample() { ChooseColor(IDC_SAMPLE_REMOVED_VERTICES); }
void CReductionOptionsFormView::OnPictureCreatedTrianglesColorSample() { ChooseColor(IDC_SAMPLE_CREATED_TRIANGLES); }

// Returns a pointer into m_Display, so a write through it changes the member directly.
D3DCOLORVALUE* CReductionOptionsFormView::SampleColor(int sample) { return m_Display.SampleColor(sample); }

// Each of these repaints one sample control by its ID, so the control shows the member's current
// colour.
void CReductionOptionsFormView::InvalidateActiveEdgesColorSample() { InvalidateSample(IDC_SAMPLE_ACTIVE_EDGES); }
void CReductionOptionsFormView::InvalidateActiveVerticesColorSample() { InvalidateSample(IDC_SAMPLE_ACTIVE_VERTICES); }
void CReductionOptionsFormView::InvalidateRemovedVerticesColorSample() { InvalidateSample(IDC_SAMPLE_REMOVED_VERTICES); }
void CReductionOptionsFormView::InvalidateCreatedTrianglesColorSample() {
  InvalidateSample(IDC_SAMPLE_CREATED_TRIANGLES);
}
