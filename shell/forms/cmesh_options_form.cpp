/*
 * Joins the connectivity-mesh options form to its document. The tolerance controls are attached,
 * exchanged with the dialog and copied to and from the configuration record through m_Tolerances,
 * in the hooks the base form calls. Ticking the midpoint box commits at once, the reset button
 * restores the defaults, and destroying an initialised form commits once more and saves the
 * document's configuration file.
 */
#include "cmesh_options_form.h"

#include "dx_doc.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CCMeshOptionsFormView, COptionFormView)

BEGIN_MESSAGE_MAP(CCMeshOptionsFormView, COptionFormView)
ON_EN_CHANGE(IDC_REDUCTION_PERCENT, OnChangeAnyEdit)
ON_EN_CHANGE(IDC_MAX_NORMAL_ANGLE, OnChangeAnyEdit)
ON_EN_CHANGE(IDC_MAX_AREA_CHANGE, OnChangeAnyEdit)
ON_EN_CHANGE(IDC_FACE_AREA_FACTOR, OnChangeAnyEdit)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_REDUCTION_PERCENT, OnDeltaposAllSpinners)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_MAX_NORMAL_ANGLE, OnDeltaposAllSpinners)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_MAX_AREA_CHANGE, OnDeltaposAllSpinners)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_FACE_AREA_FACTOR, OnDeltaposAllSpinners)
ON_BN_CLICKED(IDC_ALLOW_MIDPOINT, OnSinglePointPositionEdgeMidpointCheck)
ON_BN_CLICKED(IDC_RESET_OPTIONS, OnResetDefaultReductionOptionsButton)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CCMeshOptionsFormView::CCMeshOptionsFormView()
    : COptionFormView(IDD_CMESH_OPTIONS_FORM, "connectivity mesh options") {}

CCMeshOptionsFormView::~CCMeshOptionsFormView() { DestroyContent(); }

void CCMeshOptionsFormView::SetFormInDocument(CDXDoc* document, bool present) {
  // Registering always takes place; unregistering clears the document's pointer only while it
  // still names this form, so a form that has since taken its place stays registered.
  if (present || document->GetCMeshOptionsFormView() == this) document->SetCMeshOptionsFormView(present ? this : NULL);
}

void CCMeshOptionsFormView::AttachControls() { AttachTolerances(m_Tolerances); }

void CCMeshOptionsFormView::DoDataExchange(CDataExchange* exchange) {
  COptionFormView::DoDataExchange(exchange);
  m_Tolerances.Exchange(exchange);
}

void CCMeshOptionsFormView::ValuesFrom(const CONFIGFILE& config) { m_Tolerances.From(config); }

void CCMeshOptionsFormView::ValuesInto(CONFIGFILE& config) { m_Tolerances.Into(config); }

void CCMeshOptionsFormView::OnSinglePointPositionEdgeMidpointCheck() { CommitAndFocus(); }

void CCMeshOptionsFormView::OnResetDefaultReductionOptionsButton() { ResetToDefaults(); }

void CCMeshOptionsFormView::OnDestroy() {
  if (IsInitialized()) {
    // The form's values go into the document before the save, so the file holds them.
    SetInDocument();
    if (CDXDoc* document = GetDXDoc()) document->SaveConfigFile();
  }
  COptionFormView::OnDestroy();
}
