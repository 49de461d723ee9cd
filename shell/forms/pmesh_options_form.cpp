/*
 * Binds the progressive-mesh options form to its document. The form attaches six weight edits,
 * each with an up-down whose range is that of its setting. The faces-or-vertices radio and the
 * weights pass between the controls and the members through DoDataExchange, and between the
 * members and the settings through ValuesFrom and ValuesInto. A weight edit is committed through
 * the base's OnChangeAnyEdit. A radio click or the reset button also makes the document show its
 * selected progressive mesh again, because the percentage displayed counts faces or vertices.
 */
#include "pmesh_options_form.h"

#include "dx_doc.h"
#include "resource.h"
#include "setting_fields.h"

IMPLEMENT_DYNCREATE(CPMeshOptionsFormView, COptionFormView)

BEGIN_MESSAGE_MAP(CPMeshOptionsFormView, COptionFormView)
ON_BN_CLICKED(IDC_SIMPLIFY_FACES, OnSimplifyMeshFacesRadio)
ON_BN_CLICKED(IDC_SIMPLIFY_VERTICES, OnSimplifyMeshVerticesRadio)
ON_EN_CHANGE(IDC_WEIGHT_POSITION, OnChangeAnyEdit)
ON_EN_CHANGE(IDC_WEIGHT_BOUNDARY, OnChangeAnyEdit)
ON_EN_CHANGE(IDC_WEIGHT_NORMAL, OnChangeAnyEdit)
ON_EN_CHANGE(IDC_WEIGHT_DIFFUSE, OnChangeAnyEdit)
ON_EN_CHANGE(IDC_WEIGHT_SPECULAR, OnChangeAnyEdit)
ON_EN_CHANGE(IDC_WEIGHT_TEXTURE, OnChangeAnyEdit)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_WEIGHT_POSITION, OnDeltaposAllSpinners)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_WEIGHT_BOUNDARY, OnDeltaposAllSpinners)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_WEIGHT_NORMAL, OnDeltaposAllSpinners)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_WEIGHT_DIFFUSE, OnDeltaposAllSpinners)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_WEIGHT_SPECULAR, OnDeltaposAllSpinners)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_WEIGHT_TEXTURE, OnDeltaposAllSpinners)
ON_BN_CLICKED(IDC_RESET_OPTIONS, OnResetDefaultReductionOptionsButton)
END_MESSAGE_MAP()

CPMeshOptionsFormView::CPMeshOptionsFormView()
    : COptionFormView(IDD_PMESH_OPTIONS_FORM, "progressive mesh options"),
      m_nSimplification(-1),
      m_fBoundary(0.0f),
      m_fDiffuse(0.0f),
      m_fNormal(0.0f),
      m_fPosition(0.0f),
      m_fSpecular(0.0f),
      m_fTexture(0.0f) {}

// Unregisters the form even when the view is destroyed without OnDestroy having run; the check in
// SetFormInDocument makes a repeated call leave the document alone.
CPMeshOptionsFormView::~CPMeshOptionsFormView() { DestroyContent(); }

void CPMeshOptionsFormView::SetFormInDocument(CDXDoc* document, bool present) {
  // Registering always sets the document's pointer; unregistering clears it only while it still
  // names this form, so a newer form that has replaced it stays registered.
  if (present || document->GetPMeshOptionsFormView() == this) document->SetPMeshOptionsFormView(present ? this : NULL);
}

void CPMeshOptionsFormView::AttachControls() {
  AttachFloatEdits({{&m_BoundaryEdit, IDC_WEIGHT_BOUNDARY, IDC_SPIN_WEIGHT_BOUNDARY, &CONFIGFILE::fWeightBoundary},
                    {&m_DiffuseEdit, IDC_WEIGHT_DIFFUSE, IDC_SPIN_WEIGHT_DIFFUSE, &CONFIGFILE::fWeightDiffuse},
                    {&m_NormalEdit, IDC_WEIGHT_NORMAL, IDC_SPIN_WEIGHT_NORMAL, &CONFIGFILE::fWeightNormal},
                    {&m_PositionEdit, IDC_WEIGHT_POSITION, IDC_SPIN_WEIGHT_POSITION, &CONFIGFILE::fWeightPosition},
                    {&m_SpecularEdit, IDC_WEIGHT_SPECULAR, IDC_SPIN_WEIGHT_SPECULAR, &CONFIGFILE::fWeightSpecular},
                    {&m_TextureEdit, IDC_WEIGHT_TEXTURE, IDC_SPIN_WEIGHT_TEXTURE, &CONFIGFILE::fWeightTexture}});
}

void CPMeshOptionsFormView::DoDataExchange(CDataExchange* exchange) {
  COptionFormView::DoDataExchange(exchange);
  // The radio group starts at the faces radio: index 0 is faces and 1 is vertices.
  DDX_Radio(exchange, IDC_SIMPLIFY_FACES, m_nSimplification);
  DDX_SettingText(exchange, IDC_WEIGHT_BOUNDARY, m_fBoundary, &CONFIGFILE::fWeightBoundary);
  DDX_SettingText(exchange, IDC_WEIGHT_DIFFUSE, m_fDiffuse, &CONFIGFILE::fWeightDiffuse);
  DDX_SettingText(exchange, IDC_WEIGHT_NORMAL, m_fNormal, &CONFIGFILE::fWeightNormal);
  DDX_SettingText(exchange, IDC_WEIGHT_POSITION, m_fPosition, &CONFIGFILE::fWeightPosition);
  DDX_SettingText(exchange, IDC_WEIGHT_SPECULAR, m_fSpecular, &CONFIGFILE::fWeightSpecular);
  DDX_SettingText(exchange, IDC_WEIGHT_TEXTURE, m_fTexture, &CONFIGFILE::fWeightTexture);
}

void CPMeshOptionsFormView::ValuesFrom(const CONFIGFILE& config) {
  // Any nonzero stored value shows as the vertices radio.
  m_nSimplification = config.dwPMeshByVertices == 0 ? 0 : 1;
  m_fBoundary = config.fWeightBoundary;
  m_fDiffuse = config.fWeightDiffuse;
  m_fNormal = config.fWeightNormal;
  m_fPosition = config.fWeightPosition;
  m_fSpecular = config.fWeightSpecular;
  m_fTexture = config.fWeightTexture;
}

void CPMeshOptionsFormView::ValuesInto(CONFIGFILE& config) {
  // Only 1 counts as vertices, so an unset -1 is stored as faces (0).
  config.dwPMeshByVertices = m_nSimplification == 1 ? 1 : 0;
  config.fWeightBoundary = m_fBoundary;
  config.fWeightDiffuse = m_fDiffuse;
  config.fWeightNormal = m_fNormal;
  config.fWeightPosition = m_fPosition;
  config.fWeightSpecular = m_fSpecular;
  config.fWeightTexture = m_fTexture;
}

void CPMeshOptionsFormView::OnSimplificationChanged() {
  // The settings are committed first, because the document reads the new counting mode when it
  // shows the mesh at the stored percentage.
  SetInDocument();
  if (CDXDoc* document = GetDXDoc()) document->SetSelectedPMeshPercentageDisplayed();
  FocusActive3DView();
}

void CPMeshOptionsFormView::OnSimplifyMeshFacesRadio() {
  // The radio is checked before the commit because SetInDocument reads the radio group back
  // through DDX_Radio.
  CheckRadioButton(IDC_SIMPLIFY_FACES, IDC_SIMPLIFY_VERTICES, IDC_SIMPLIFY_FACES);
  OnSimplificationChanged();
}

void CPMeshOptionsFormView::OnSimplifyMeshVerticesRadio() {
  CheckRadioButton(IDC_SIMPLIFY_FACES, IDC_SIMPLIFY_VERTICES, IDC_SIMPLIFY_VERTICES);
  OnSimplificationChanged();
}

void CPMeshOptionsFormView::OnResetDefaultReductionOptionsButton() {
  // Once the defaults are committed, the selected mesh is shown again, since the default counting
  // mode can differ from the one it had.
  ResetToDefaults();
  if (CDXDoc* document = GetDXDoc()) document->SetSelectedPMeshPercentageDisplayed();
}
