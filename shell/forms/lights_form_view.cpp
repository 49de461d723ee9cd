/*
 * Drives a form of lights settings for a CDXDoc's world. Twelve edits with up-downs hold the red,
 * green and blue of the diffuse, specular, ambient and background colours, and check boxes switch
 * the ambient light and six directional side lights on and off. A change that reads as a number
 * passes through ExchangeData into the float members, then goes to the lights manager and to the
 * document's config, which is saved to its file. A navigator toolbar walks the manager's lights
 * one at a time, shows the current light's colours in the same edits and writes them back into
 * that light on save. The view registers as a light watcher so that LightGoing can drop a light
 * destroyed elsewhere, and m_bFilling keeps the change handlers quiet while the form writes its
 * own edits.
 */
#include "lights_form_view.h"

#include <afxdlgs.h>
#include <configfile.h>
#include <lightframe.h>
#include <lightsmanager.h>
#include <materialpresets.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "dx_doc.h"
#include "dx_splitter_frame.h"
#include "resource.h"
#include "setting_fields.h"

// Dynamic creation lets the document template make the view and its frames, and gives them the
// runtime class information that DYNAMIC_DOWNCAST checks against throughout the form.
IMPLEMENT_DYNCREATE(CZUVidovsFormView, CFormView)
IMPLEMENT_DYNCREATE(CZUVidovsFormChildFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CDirectLightSplitterFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CZUVidovsFormView, CFormView)
ON_EN_CHANGE(IDC_DIFFUSE_RED, OnChangeDiffuseColor)
ON_EN_CHANGE(IDC_DIFFUSE_GREEN, OnChangeDiffuseColor)
ON_EN_CHANGE(IDC_DIFFUSE_BLUE, OnChangeDiffuseColor)
ON_EN_CHANGE(IDC_SPECULAR_RED, OnChangeSpecularColor)
ON_EN_CHANGE(IDC_SPECULAR_GREEN, OnChangeSpecularColor)
ON_EN_CHANGE(IDC_SPECULAR_BLUE, OnChangeSpecularColor)
ON_EN_CHANGE(IDC_AMBIENT_RED, OnChangeAmbientColor)
ON_EN_CHANGE(IDC_AMBIENT_GREEN, OnChangeAmbientColor)
ON_EN_CHANGE(IDC_AMBIENT_BLUE, OnChangeAmbientColor)
ON_EN_CHANGE(IDC_BACKGROUND_RED, OnChangeBackgroundColor)
ON_EN_CHANGE(IDC_BACKGROUND_GREEN, OnChangeBackgroundColor)
ON_EN_CHANGE(IDC_BACKGROUND_BLUE, OnChangeBackgroundColor)
ON_STN_CLICKED(IDC_DIFFUSE_SAMPLE, OnPictureDiffuseColorSample)
ON_STN_CLICKED(IDC_SPECULAR_SAMPLE, OnPictureSpecularColorSample)
ON_STN_CLICKED(IDC_AMBIENT_SAMPLE, OnPictureAmbientColorSample)
ON_STN_CLICKED(IDC_BACKGROUND_SAMPLE, OnPictureBackgroundColorSample)
ON_BN_CLICKED(IDC_AMBIENT_LIGHT_ENABLED, OnCheckAmbientLightEnabled)
ON_BN_CLICKED(IDC_LIGHT_FROM_FRONT, OnCheckDirectionalLightFromFront)
ON_BN_CLICKED(IDC_LIGHT_FROM_BACK, OnCheckDirectionalLightFromBack)
ON_BN_CLICKED(IDC_LIGHT_FROM_TOP, OnCheckDirectionalLightFromTop)
ON_BN_CLICKED(IDC_LIGHT_FROM_BOTTOM, OnCheckDirectionalLightFromBottom)
ON_BN_CLICKED(IDC_LIGHT_FROM_LEFT, OnCheckDirectionalLightFromLeft)
ON_BN_CLICKED(IDC_LIGHT_FROM_RIGHT, OnCheckDirectionalLightFromRight)
ON_BN_CLICKED(IDC_DIFFUSE_FOR_AMBIENT, OnObjectDiffuseForAmbientCheck)
ON_BN_CLICKED(IDC_RESET_LIGHTS, OnResetDefaultLightOptionsButton)
ON_COMMAND(ID_NAVIGATION_FIRST, OnButtonFirst)
ON_COMMAND(ID_NAVIGATION_PREVIOUS, OnButtonPrev)
ON_COMMAND(ID_NAVIGATION_NEXT, OnButtonNext)
ON_COMMAND(ID_NAVIGATION_LAST, OnButtonLast)
ON_COMMAND(ID_NAVIGATION_CREATE, OnButtonCreate)
ON_COMMAND(ID_NAVIGATION_DELETE, OnButtonDelete)
ON_COMMAND(ID_NAVIGATION_SAVE, OnButtonUpdate)
ON_COMMAND(ID_NAVIGATION_CANCEL, OnButtonCancelChanges)
ON_UPDATE_COMMAND_UI(ID_NAVIGATION_FIRST, OnUpdateAnyNavigatorButton)
ON_UPDATE_COMMAND_UI(ID_NAVIGATION_PREVIOUS, OnUpdateAnyNavigatorButton)
ON_UPDATE_COMMAND_UI(ID_NAVIGATION_NEXT, OnUpdateAnyNavigatorButton)
ON_UPDATE_COMMAND_UI(ID_NAVIGATION_LAST, OnUpdateAnyNavigatorButton)
ON_UPDATE_COMMAND_UI(ID_NAVIGATION_CREATE, OnUpdateAnyNavigatorButton)
ON_UPDATE_COMMAND_UI(ID_NAVIGATION_DELETE, OnUpdateAnyNavigatorButton)
ON_UPDATE_COMMAND_UI(ID_NAVIGATION_SAVE, OnUpdateAnyNavigatorButton)
ON_UPDATE_COMMAND_UI(ID_NAVIGATION_CANCEL, OnUpdateAnyNavigatorButton)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CZUVidovsFormChildFrame, CMDIChildWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

namespace {

// The channel edits and their up-downs: diffuse, specular, ambient and
// background, red, green and blue each.
const int kEdits[12] = {IDC_DIFFUSE_RED,    IDC_DIFFUSE_GREEN,    IDC_DIFFUSE_BLUE,  IDC_SPECULAR_RED,
                        IDC_SPECULAR_GREEN, IDC_SPECULAR_BLUE,    IDC_AMBIENT_RED,   IDC_AMBIENT_GREEN,
                        IDC_AMBIENT_BLUE,   IDC_BACKGROUND_RED,   IDC_BACKGROUND_GREEN, IDC_BACKGROUND_BLUE};
// Index i of kEdits, kSpins, kSettings and m_Edits names the same channel: Initialize pairs each
// up-down with its edit and range by that index, and OnNotify finds the edit to step from it.
const int kSpins[12] = {IDC_DIFFUSE_RED_SPIN,    IDC_DIFFUSE_GREEN_SPIN,    IDC_DIFFUSE_BLUE_SPIN,
                        IDC_SPECULAR_RED_SPIN,   IDC_SPECULAR_GREEN_SPIN,   IDC_SPECULAR_BLUE_SPIN,
                        IDC_AMBIENT_RED_SPIN,    IDC_AMBIENT_GREEN_SPIN,    IDC_AMBIENT_BLUE_SPIN,
                        IDC_BACKGROUND_RED_SPIN, IDC_BACKGROUND_GREEN_SPIN, IDC_BACKGROUND_BLUE_SPIN};
// The setting that each channel edit shows a component of.
D3DCOLORVALUE CONFIGFILE::*const kSettings[12] = {
    &CONFIGFILE::cvLightsDiffuse,  &CONFIGFILE::cvLightsDiffuse,  &CONFIGFILE::cvLightsDiffuse,
    &CONFIGFILE::cvLightsSpecular, &CONFIGFILE::cvLightsSpecular, &CONFIGFILE::cvLightsSpecular,
    &CONFIGFILE::cvAmbient,        &CONFIGFILE::cvAmbient,        &CONFIGFILE::cvAmbient,
    &CONFIGFILE::cvBackground,     &CONFIGFILE::cvBackground,     &CONFIGFILE::cvBackground};
// The channel edits of one colour group, used to read a group's colour for its samples, to enable
// it and to write a chosen colour into it.
const int kDiffuseEdits[3] = {IDC_DIFFUSE_RED, IDC_DIFFUSE_GREEN, IDC_DIFFUSE_BLUE};
const int kSpecularEdits[3] = {IDC_SPECULAR_RED, IDC_SPECULAR_GREEN, IDC_SPECULAR_BLUE};
const int kAmbientEdits[3] = {IDC_AMBIENT_RED, IDC_AMBIENT_GREEN, IDC_AMBIENT_BLUE};
const int kBackgroundEdits[3] = {IDC_BACKGROUND_RED, IDC_BACKGROUND_GREEN, IDC_BACKGROUND_BLUE};
// The large sample, then the red, green and blue samples of each group.
const int kDiffuseSamples[4] = {IDC_DIFFUSE_SAMPLE, IDC_DIFFUSE_RED_SAMPLE, IDC_DIFFUSE_GREEN_SAMPLE,
                                IDC_DIFFUSE_BLUE_SAMPLE};
const int kSpecularSamples[4] = {IDC_SPECULAR_SAMPLE, IDC_SPECULAR_RED_SAMPLE, IDC_SPECULAR_GREEN_SAMPLE,
                                 IDC_SPECULAR_BLUE_SAMPLE};
const int kAmbientSamples[4] = {IDC_AMBIENT_SAMPLE, IDC_AMBIENT_RED_SAMPLE, IDC_AMBIENT_GREEN_SAMPLE,
                                IDC_AMBIENT_BLUE_SAMPLE};
const int kBackgroundSamples[4] = {IDC_BACKGROUND_SAMPLE, IDC_BACKGROUND_RED_SAMPLE, IDC_BACKGROUND_GREEN_SAMPLE,
                                   IDC_BACKGROUND_BLUE_SAMPLE};

// The shortest text that reads back as the same value, so that writing the
// members into the edits and reading them back changes no colour.
CString ExactText(float value) {
  char text[32];
  // One byte is held back from to_chars so the terminator always has room after the shortest
  // round-trip digits; 0.1f, for example, is written as "0.1" and not as a long decimal expansion.
  const std::to_chars_result end = std::to_chars(text, text + sizeof text - 1, value);
  *end.ptr = '\0';
  return CString(text);
}

// Alpha is always written as 0; only the three channels come from the form.
D3DCOLORVALUE ColourOf(const float (&rgb)[3]) { return D3DCOLORVALUE{rgb[0], rgb[1], rgb[2], 0.0f}; }

void SetChannels(float (&rgb)[3], const D3DCOLORVALUE& colour) {
  rgb[0] = colour.r;
  rgb[1] = colour.g;
  rgb[2] = colour.b;
}

}  // namespace

// All colour channels start at 0. ClearContent then resets the check members, the current light,
// the parent frame and the modified flag.
CZUVidovsFormView::CZUVidovsFormView() : CFormView(IDD_LIGHTS_FORM) {
  std::memset(m_fDiffuse, 0, sizeof(m_fDiffuse));
  std::memset(m_fSpecular, 0, sizeof(m_fSpecular));
  std::memset(m_fAmbient, 0, sizeof(m_fAmbient));
  std::memset(m_fBackground, 0, sizeof(m_fBackground));
  m_nDiffuseForAmbient = 0;
  ClearContent();
}

// Unregisters from the lights manager and from the document before the view goes, so that neither
// keeps a pointer to it.
CZUVidovsFormView::~CZUVidovsFormView() { DestroyContent(); }

// Zeroes the members only: the edits and check boxes keep their text until ExchangeData(false)
// writes them, and m_nDiffuseForAmbient keeps its value.
void CZUVidovsFormView::ClearFormFields() {
  std::memset(m_fDiffuse, 0, sizeof(m_fDiffuse));
  std::memset(m_fSpecular, 0, sizeof(m_fSpecular));
  std::memset(m_fAmbient, 0, sizeof(m_fAmbient));
  std::memset(m_fBackground, 0, sizeof(m_fBackground));
  m_nFromBack = m_nFromBottom = m_nFromFront = m_nFromLeft = m_nFromRight = m_nFromTop = 0;
  m_nAmbientEnabled = 0;
  m_pCurrentLight = nullptr;
}

void CZUVidovsFormView::ClearContent() {
  ClearFormFields();
  m_pParentFrame = nullptr;
  m_bLightModified = false;
}

void CZUVidovsFormView::DestroyContent() {
  // Unregistering first keeps the lights manager from calling LightGoing on a view that is being
  // torn down.
  if (m_pWatchedLights != nullptr) m_pWatchedLights->RemoveLightWatcher(this);
  m_pWatchedLights = nullptr;
  CDXDoc* document = GetDXDoc();
  // The document's form pointer is cleared only while it still names this view, so a view that
  // took the slot later keeps it.
  if (document != nullptr && document->GetLightsFormView() == this) document->SetLightsFormView(nullptr);
  ClearContent();
}

// Null when the view has no document or when its document is not a CDXDoc.
CDXDoc* CZUVidovsFormView::GetDXDoc() const { return DYNAMIC_DOWNCAST(CDXDoc, GetDocument()); }

CLightsManager* CZUVidovsFormView::GetLightsManager() const {
  CDXDoc* document = GetDXDoc();
  return document != nullptr ? document->GetWorldLightsManager() : nullptr;
}

// The result of Initialize is dropped; after a failure the view is unregistered and its fields are
// cleared.
void CZUVidovsFormView::OnInitialUpdate() { Initialize(); }

// Runs the base initial update, registers the view with the document and as a light watcher, binds
// each channel edit to its up-down, then fills the form. A missing document is thrown as text and
// caught below, where DestroyContent undoes the registrations.
bool CZUVidovsFormView::Initialize() {
  try {
    CFormView::OnInitialUpdate();
    CDXDoc* document = GetDXDoc();
    if (document == nullptr) throw "\nError: The lights form has no document.";
    document->SetLightsFormView(this);
    m_pWatchedLights = document->GetWorldLightsManager();
    if (m_pWatchedLights != nullptr) m_pWatchedLights->AddLightWatcher(this);
    m_pParentFrame = DYNAMIC_DOWNCAST(CMDIChildWnd, CWnd::GetParentFrame());
    for (int i = 0; i < 12; ++i) {
      // Only an edit that has no window yet is subclassed, so a repeated initial update does not
      // attach the same control twice.
      if (m_Edits[i].GetSafeHwnd() == nullptr) m_Edits[i].SubclassDlgItem(kEdits[i], this);
      if (auto* spin = DYNAMIC_DOWNCAST(CSpinButtonCtrl, GetDlgItem(kSpins[i]))) {
        const SSettingRange range = GetSettingRange(kSettings[i]);
        // The setting's float range is cut to ints toward zero: a range of -1.5 to 2.5 becomes -1
        // to 2.
        spin->SetRange32(static_cast<int>(range.lowest), static_cast<int>(range.highest));
        spin->SetBuddy(&m_Edits[i]);
      }
    }
    // Null makes FillForm take the document's own config for the background and
    // diffuse-for-ambient fields.
    FillForm(nullptr);
    return true;
  } catch (const char*) {
    DestroyContent();
    return false;
  }
}

// With save false, writes the twelve channels and eight check boxes from the members into the
// controls. With save true, reads and range-checks the edits through DDX_SettingText and then, if
// none was refused, the check boxes. Returns false when an edit was refused, and returns true at
// once while a fill is already running, so nested calls from change handlers do nothing.
bool CZUVidovsFormView::ExchangeData(bool save) {
  if (m_bFilling) return true;
  // Also while the edits are read: an edit that refuses its number shows
  // its channel's value again, which is no change of the user's.
  m_bFilling = true;
  // Same order as kEdits, so channels[i] is the member behind edit i.
  float* channels[12] = {&m_fDiffuse[0],  &m_fDiffuse[1],  &m_fDiffuse[2],    &m_fSpecular[0],
                         &m_fSpecular[1], &m_fSpecular[2], &m_fAmbient[0],    &m_fAmbient[1],
                         &m_fAmbient[2],  &m_fBackground[0], &m_fBackground[1], &m_fBackground[2]};
  const std::pair<int, int*> checks[] = {{IDC_LIGHT_FROM_BACK, &m_nFromBack},   {IDC_LIGHT_FROM_BOTTOM, &m_nFromBottom},
                                         {IDC_LIGHT_FROM_FRONT, &m_nFromFront}, {IDC_LIGHT_FROM_LEFT, &m_nFromLeft},
                                         {IDC_LIGHT_FROM_RIGHT, &m_nFromRight}, {IDC_LIGHT_FROM_TOP, &m_nFromTop},
                                         {IDC_AMBIENT_LIGHT_ENABLED, &m_nAmbientEnabled},
                                         {IDC_DIFFUSE_FOR_AMBIENT, &m_nDiffuseForAmbient}};
  // Built in save-and-validate mode; only the save path uses it, where DDX_SettingText reports
  // through it.
  CDataExchange exchange(this, TRUE);
  bool taken = true;
  for (int i = 0; i < 12 && taken; ++i) {
    CWnd* edit = GetDlgItem(kEdits[i]);
    // A missing edit is skipped and its channel keeps its value; this does not count as a refusal.
    if (edit == nullptr) continue;
    if (!save) {
      // ExactText writes each value exactly, so reading these edits back on the next save gives
      // the same floats.
      edit->SetWindowText(ExactText(*channels[i]));
      continue;
    }
    try {
      DDX_SettingText(&exchange, kEdits[i], *channels[i], kSettings[i]);
    } catch (CUserException* refused) {
      // The framework has said why, and the focus is back in the edit, which
      // shows its channel's value again; the channels from this one on keep
      // their values, and the checks are not read.
      delete refused;
      taken = false;
    }
  }
  for (const auto& [id, value] : checks) {
    if (!taken) break;
    auto* box = DYNAMIC_DOWNCAST(CButton, GetDlgItem(id));
    if (box == nullptr) continue;
    // A box reads as 1 only when it is fully checked; BST_INDETERMINATE counts as 0.
    if (save) *value = box->GetCheck() == BST_CHECKED ? 1 : 0;
    else box->SetCheck(*value ? BST_CHECKED : BST_UNCHECKED);
  }
  // Cleared before the samples are repainted and before returning, so the user's next change
  // notification is handled again.
  m_bFilling = false;
  // The samples show the edits' colours: painted again when the edits were
  // written, or an edit was written back.
  if (!save || !taken) {
    InvalidateDiffuseColorSample();
    InvalidateSpecularColorSample();
    InvalidateAmbientColorSample();
    InvalidateBackgroundColorSample();
  }
  return taken;
}

// Loads the members from the lights manager (which side lights exist, whether ambient light is on,
// the three light colours) and from config (the background and diffuse-for-ambient), then writes
// them to the controls. Without a document or lights manager, nothing changes.
void CZUVidovsFormView::FillForm(CONFIGFILE* config) {
  CDXDoc* document = GetDXDoc();
  CLightsManager* lights = GetLightsManager();
  if (document == nullptr || lights == nullptr) return;
  if (config == nullptr) config = document->GetConfig();
  // A side's check is on exactly when the manager has a frame for that side: 1 for a frame, 0 for
  // null.
  m_nFromFront = lights->GetDirectionalLightFromFrontFrame() != nullptr;
  m_nFromBack = lights->GetDirectionalLightFromBackFrame() != nullptr;
  m_nFromTop = lights->GetDirectionalLightFromTopFrame() != nullptr;
  m_nFromBottom = lights->GetDirectionalLightFromBottomFrame() != nullptr;
  m_nFromLeft = lights->GetDirectionalLightFromLeftFrame() != nullptr;
  m_nFromRight = lights->GetDirectionalLightFromRightFrame() != nullptr;
  m_nAmbientEnabled = lights->AmbientLightIsEnabled();
  D3DCOLORVALUE diffuse, specular, ambient;
  lights->GetLightsColor(diffuse, specular, ambient);
  SetChannels(m_fDiffuse, diffuse);
  SetChannels(m_fSpecular, specular);
  SetChannels(m_fAmbient, ambient);
  SetChannels(m_fBackground, config->cvBackground);
  m_nDiffuseForAmbient = config->bDiffuseForAmbientColor != 0;
  ExchangeData(false);
}

// Reads the form and stops if an edit is refused. Otherwise it copies every colour and check into
// the document's config and saves the config file.
void CZUVidovsFormView::SaveInDocument() {
  CDXDoc* document = GetDXDoc();
  if (document == nullptr || !ExchangeData(true)) return;
  CONFIGFILE* config = document->GetConfig();
  config->cvBackground = ColourOf(m_fBackground);
  config->cvLightsDiffuse = ColourOf(m_fDiffuse);
  config->cvLightsSpecular = ColourOf(m_fSpecular);
  config->cvAmbient = ColourOf(m_fAmbient);
  config->bLightFromBack = m_nFromBack != 0;
  config->bLightFromBottom = m_nFromBottom != 0;
  config->bLightFromFront = m_nFromFront != 0;
  config->bLightFromLeft = m_nFromLeft != 0;
  config->bLightFromRight = m_nFromRight != 0;
  config->bLightFromTop = m_nFromTop != 0;
  config->bAmbientOn = m_nAmbientEnabled != 0;
  config->bDiffuseForAmbientColor = m_nDiffuseForAmbient != 0;
  document->SaveConfigFile();
}

// Pushes the diffuse, specular and ambient channels to the lights manager after the form reads
// without a refusal; the background is not part of it.
void CZUVidovsFormView::SetLightsColor() {
  CLightsManager* lights = GetLightsManager();
  if (lights == nullptr || !ExchangeData(true)) return;
  D3DCOLORVALUE diffuse = ColourOf(m_fDiffuse), specular = ColourOf(m_fSpecular), ambient = ColourOf(m_fAmbient);
  lights->SetLightsColor(diffuse, specular, ambient);
}

// Reads the form once here and again inside SetLightsColor. It then hands the document a copy of
// its config carrying the new background through SetConfig, and does not write the config in place
// as SaveInDocument does.
void CZUVidovsFormView::SaveColor() {
  if (!ExchangeData(true)) return;
  SetLightsColor();
  CDXDoc* document = GetDXDoc();
  if (document == nullptr) return;
  CONFIGFILE config = *document->GetConfig();
  config.cvBackground = ColourOf(m_fBackground);
  document->SetConfig(&config);
}

namespace {
// Reads a group's colour from the edits' current text, not from the members, so the samples follow
// typing before it is committed. Text that atof cannot read, or a missing edit, gives 0 for that
// channel.
COLORREF ColourOfEdits(CWnd* form, const int (&edits)[3]) {
  float rgb[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    if (CWnd* edit = form->GetDlgItem(edits[i])) rgb[i] = static_cast<float>(std::atof(edit->GetWindowTextString()));
  }
  return ConvertD3DColor(D3DCOLORVALUE{rgb[0], rgb[1], rgb[2], 0.0f});
}
}  // namespace

COLORREF CZUVidovsFormView::GetDiffuseColorFromControls() { return ColourOfEdits(this, kDiffuseEdits); }
COLORREF CZUVidovsFormView::GetSpecularColorFromControls() { return ColourOfEdits(this, kSpecularEdits); }
COLORREF CZUVidovsFormView::GetAmbientColorFromControls() { return ColourOfEdits(this, kAmbientEdits); }
COLORREF CZUVidovsFormView::GetBackgroundColorFromControls() { return ColourOfEdits(this, kBackgroundEdits); }

// Checks only m_Edits[0] to m_Edits[2], the diffuse edits.
bool CZUVidovsFormView::IsFormDataValid() {
  return m_Edits[0].IsValidFloat() && m_Edits[1].IsValidFloat() && m_Edits[2].IsValidFloat();
}

// Built from the diffuse members, so it shows the last value read or displayed and not text still
// being typed.
COLORREF CZUVidovsFormView::GetDiffuseWin32Color() { return ConvertD3DColor(ColourOf(m_fDiffuse)); }

namespace {
// Invalidated and erased: the group's samples are painted again.
void InvalidateControls(CWnd* form, const int (&samples)[4]) {
  for (int id : samples) {
    if (CWnd* sample = form->GetDlgItem(id)) sample->Invalidate(TRUE);
  }
}
}  // namespace

void CZUVidovsFormView::InvalidateDiffuseColorSample() { InvalidateControls(this, kDiffuseSamples); }
void CZUVidovsFormView::InvalidateSpecularColorSample() { InvalidateControls(this, kSpecularSamples); }
void CZUVidovsFormView::InvalidateAmbientColorSample() { InvalidateControls(this, kAmbientSamples); }
void CZUVidovsFormView::InvalidateBackgroundColorSample() { InvalidateControls(this, kBackgroundSamples); }

// Fills the control's whole client area with one solid colour on the DC that OnCtlColor received.
void CZUVidovsFormView::DrawColorSample(CDC* dc, CWnd* control, COLORREF colour) {
  RECT client;
  control->GetClientRect(&client);
  dc->FillSolidRect(&client, colour);
}

// Paints any of the sixteen sample statics when it asks for its colours. The large sample of a
// group gets the group's colour, and its three small samples get one channel each: RGB(200,100,50)
// gives RGB(200,0,0), RGB(0,100,0) and RGB(0,0,50). All four groups' colours are read from the
// edits on every call, whichever control asks.
HBRUSH CZUVidovsFormView::OnCtlColor(CDC* dc, CWnd* control, UINT) {
  if (dc == nullptr || control == nullptr) return nullptr;
  const std::pair<const int*, COLORREF> groups[] = {{kDiffuseSamples, GetDiffuseColorFromControls()},
                                                    {kSpecularSamples, GetSpecularColorFromControls()},
                                                    {kAmbientSamples, GetAmbientColorFromControls()},
                                                    {kBackgroundSamples, GetBackgroundColorFromControls()}};
  int id = control->GetDlgCtrlID();
  for (const auto& [samples, colour] : groups) {
    const COLORREF shown[4] = {colour, RGB(GetRValue(colour), 0, 0), RGB(0, GetGValue(colour), 0),
                               RGB(0, 0, GetBValue(colour))};
    for (int i = 0; i < 4; ++i) {
      if (samples[i] == id) DrawColorSample(dc, control, shown[i]);
    }
  }
  // Null is returned for every control, samples included; a sample's colour has already been drawn
  // on the DC.
  return nullptr;
}

// Runs on each change in a channel edit. Once every subclassed edit holds a float and the values
// are in range, the light colours go to the lights manager and the whole form goes to the config
// file.
void CZUVidovsFormView::CommitColours() {
  // A channel being typed (empty, a lone sign or point) is taken once it
  // holds a number, without a message at every keystroke.
  for (CFloatEdit& edit : m_Edits) {
    // An edit that has not been subclassed yet is passed over.
    if (edit.GetSafeHwnd() != nullptr && !edit.IsValidFloat()) return;
  }
  // A number that the settings cannot keep is refused where it is typed.
  if (!ExchangeData(true)) return;
  // Light colours first, then the config, which also records the background and all the checks.
  SetLightsColor();
  SaveInDocument();
}

void CZUVidovsFormView::OnChangeDiffuseColor() {
  if (m_bFilling) return;
  // The samples are repainted first, so they show the typed colour even while the text is not yet
  // a number or has been refused.
  InvalidateDiffuseColorSample();
  CommitColours();
}

void CZUVidovsFormView::OnChangeSpecularColor() {
  if (m_bFilling) return;
  InvalidateSpecularColorSample();
  CommitColours();
}

void CZUVidovsFormView::OnChangeAmbientColor() {
  if (m_bFilling) return;
  InvalidateAmbientColorSample();
  CommitColours();
}

void CZUVidovsFormView::OnChangeBackgroundColor() {
  if (m_bFilling) return;
  InvalidateBackgroundColorSample();
  CommitColours();
}

// Handles UDN_DELTAPOS from the twelve channel up-downs by letting the buddy edit step its own
// float by 0.1 per click; a result of 0 lets the up-down go on with the change. Other
// notifications and other controls go to the base form view.
BOOL CZUVidovsFormView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header != nullptr && header->code == UDN_DELTAPOS) {
    for (int i = 0; i < 12; ++i) {
      if (static_cast<int>(header->idFrom) != kSpins[i]) continue;
      m_Edits[i].IncrementContent(DYNAMIC_DOWNCAST(CSpinButtonCtrl, GetDlgItem(kSpins[i])),
                                  reinterpret_cast<NM_UPDOWN*>(lParam), 0.1f);
      if (result != nullptr) *result = 0;
      return TRUE;
    }
  }
  return CFormView::OnNotify(wParam, lParam, result);
}

// The dialog opens on black, not on the group's current colour. On OK the chosen colour is written
// into the group's three edits with six decimals; each write raises the edit's change
// notification, which commits once all edits hold numbers, and SaveInDocument then stores the
// result.
void CZUVidovsFormView::ChooseColor(const int (&edits)[3]) {
  CColorDialog dialog(RGB(0, 0, 0), 0, this);
  if (dialog.DoModal() != IDOK) return;
  D3DCOLORVALUE colour = ConvertWin32Color(dialog.GetColor());
  const float rgb[3] = {colour.r, colour.g, colour.b};
  for (int i = 0; i < 3; ++i) {
    CString text;
    text.Format("%f", rgb[i]);
    if (CWnd* edit = GetDlgItem(edits[i])) edit->SetWindowText(text);
  }
  SaveInDocument();
}

void CZUVidovsFormView::OnPictureDiffuseColorSample() { ChooseColor(kDiffuseEdits); }
void CZUVidovsFormView::OnPictureSpecularColorSample() { ChooseColor(kSpecularEdits); }
void CZUVidovsFormView::OnPictureAmbientColorSample() { ChooseColor(kAmbientEdits); }
void CZUVidovsFormView::OnPictureBackgroundColorSample() { ChooseColor(kBackgroundEdits); }

// Sets the manager's ambient light to match the box, then stores the box's state in the config
// through SaveInDocument, even when the manager threw.
void CZUVidovsFormView::OnCheckAmbientLightEnabled() {
  CLightsManager* lights = GetLightsManager();
  auto* box = DYNAMIC_DOWNCAST(CButton, GetDlgItem(IDC_AMBIENT_LIGHT_ENABLED));
  if (lights == nullptr || box == nullptr) return;
  try {
    if (box->GetCheck() == BST_CHECKED) lights->EnableAmbientLight(true);
    else lights->DisableAmbientLight(true);
  } catch (const char*) {
    // A busy world leaves the light as it was.
  }
  SaveInDocument();
}

// Reads the form first, so a refused edit stops the light from being made. The thrown texts only
// route both failures to a false return.
bool CZUVidovsFormView::CreateSideLight(bool (CLightsManager::*create)(bool)) {
  CLightsManager* lights = GetLightsManager();
  try {
    if (lights == nullptr || !ExchangeData(true)) throw "\nUpdateData() failed.";
    if (!(lights->*create)(true)) throw "\nCreateDirectionalLight() failed.";
    return true;
  } catch (const char*) {
    return false;
  }
}

bool CZUVidovsFormView::CreateDirectionalLightFromFront() {
  return CreateSideLight(&CLightsManager::CreateDirectionalLightFromFront);
}
bool CZUVidovsFormView::CreateDirectionalLightFromBack() {
  return CreateSideLight(&CLightsManager::CreateDirectionalLightFromBack);
}
bool CZUVidovsFormView::CreateDirectionalLightFromTop() {
  return CreateSideLight(&CLightsManager::CreateDirectionalLightFromTop);
}
bool CZUVidovsFormView::CreateDirectionalLightFromBottom() {
  return CreateSideLight(&CLightsManager::CreateDirectionalLightFromBottom);
}
bool CZUVidovsFormView::CreateDirectionalLightFromLeft() {
  return CreateSideLight(&CLightsManager::CreateDirectionalLightFromLeft);
}
bool CZUVidovsFormView::CreateDirectionalLightFromRight() {
  return CreateSideLight(&CLightsManager::CreateDirectionalLightFromRight);
}

// A checked box makes the side's light through the view's create method, and a cleared box
// destroys it in the manager. Either way, SaveInDocument then records all six checks as the boxes
// show them, whether or not the light came or went.
void CZUVidovsFormView::OnCheckSide(int checkId, bool (CZUVidovsFormView::*create)(),
                                    bool (CLightsManager::*destroy)(bool)) {
  auto* box = DYNAMIC_DOWNCAST(CButton, GetDlgItem(checkId));
  CLightsManager* lights = GetLightsManager();
  if (box == nullptr || lights == nullptr) return;
  if (box->GetCheck() == BST_CHECKED) {
    (this->*create)();
  } else {
    // A light that goes leaves the navigator of every form that shows it
    // (LightGoing).
    try {
      (lights->*destroy)(true);
    } catch (const char*) {
      // A busy world keeps the light.
    }
  }
  SaveInDocument();
}

void CZUVidovsFormView::OnCheckDirectionalLightFromFront() {
  OnCheckSide(IDC_LIGHT_FROM_FRONT, &CZUVidovsFormView::CreateDirectionalLightFromFront,
              &CLightsManager::DestroyDirectionalLightFromFront);
}
void CZUVidovsFormView::OnCheckDirectionalLightFromBack() {
  OnCheckSide(IDC_LIGHT_FROM_BACK, &CZUVidovsFormView::CreateDirectionalLightFromBack,
              &CLightsManager::DestroyDirectionalLightFromBack);
}
void CZUVidovsFormView::OnCheckDirectionalLightFromTop() {
  OnCheckSide(IDC_LIGHT_FROM_TOP, &CZUVidovsFormView::CreateDirectionalLightFromTop,
              &CLightsManager::DestroyDirectionalLightFromTop);
}
void CZUVidovsFormView::OnCheckDirectionalLightFromBottom() {
  OnCheckSide(IDC_LIGHT_FROM_BOTTOM, &CZUVidovsFormView::CreateDirectionalLightFromBottom,
              &CLightsManager::DestroyDirectionalLightFromBottom);
}
void CZUVidovsFormView::OnCheckDirectionalLightFromLeft() {
  OnCheckSide(IDC_LIGHT_FROM_LEFT, &CZUVidovsFormView::CreateDirectionalLightFromLeft,
              &CLightsManager::DestroyDirectionalLightFromLeft);
}
void CZUVidovsFormView::OnCheckDirectionalLightFromRight() {
  OnCheckSide(IDC_LIGHT_FROM_RIGHT, &CZUVidovsFormView::CreateDirectionalLightFromRight,
              &CLightsManager::DestroyDirectionalLightFromRight);
}

// Only the config records this flag; the lights are not touched.
void CZUVidovsFormView::OnObjectDiffuseForAmbientCheck() { SaveInDocument(); }

// Asks the manager for its default lights. When it declines, the form is refilled from the world
// and nothing else changes. Otherwise, a throw partway included, the navigator forgets its light,
// the form shows the side lights that now exist with the default config's background and
// diffuse-for-ambient, and SaveInDocument writes all of it to the config file.
void CZUVidovsFormView::OnResetDefaultLightOptionsButton() {
  CLightsManager* lights = GetLightsManager();
  if (lights == nullptr) return;
  try {
    if (!lights->ResetDefaultLights(true)) {
      // A busy world keeps its lights, whole: the form goes on showing them
      // and the settings keep them.
      FillForm(nullptr);
      return;
    }
  } catch (const char*) {
    // A default light that could not be made: the others are there.
  }
  // The lights the navigator may have shown are gone.
  ForgetCurrentLight();
  CONFIGFILE defaults;
  SetDefaultConfigData(defaults);
  // FillForm takes the light colours and side checks from the manager, and only the background and
  // diffuse-for-ambient flag from the defaults.
  FillForm(&defaults);
  SaveInDocument();
}

// The navigator.

bool CZUVidovsFormView::SaveModifiedLight() { return !m_bLightModified || SaveCurrentLight(); }

// Clears the navigator's light; DisplayCurrentLight then disables the colour groups and zeroes the
// light colours in the form.
void CZUVidovsFormView::ForgetCurrentLight() {
  m_pCurrentLight = nullptr;
  DisplayCurrentLight();
}

void CZUVidovsFormView::LightGoing(CLightFrame* light) {
  // Only the light the navigator shows matters here; any other light going leaves the form as it
  // is.
  if (light == nullptr || light != m_pCurrentLight) return;
  // The form shows the world's colours again, which the settings keep at
  // the form's next change.
  ForgetCurrentLight();
  FillForm(nullptr);
}

// Navigation is refused while the current light has changes that cannot be stored. GetFirstLight
// sets m_pCurrentLight, and the message follows from whether a light is current afterwards.
void CZUVidovsFormView::OnButtonFirst() {
  CLightsManager* lights = GetLightsManager();
  if (lights == nullptr || !SaveModifiedLight()) return;
  lights->GetFirstLight(m_pCurrentLight);
  DisplayCurrentLight();
  DisplayMessage(m_pCurrentLight != nullptr ? IDS_FIRST_LIGHT_SHOWN : IDS_FIRST_LIGHT_FAILED);
}

void CZUVidovsFormView::OnButtonLast() {
  CLightsManager* lights = GetLightsManager();
  if (lights == nullptr || !SaveModifiedLight()) return;
  lights->GetLastLight(m_pCurrentLight);
  DisplayCurrentLight();
  DisplayMessage(m_pCurrentLight != nullptr ? IDS_LAST_LIGHT_SHOWN : IDS_LAST_LIGHT_FAILED);
}

void CZUVidovsFormView::OnButtonNext() {
  CLightsManager* lights = GetLightsManager();
  if (lights == nullptr || !SaveModifiedLight()) return;
  CLightFrame* next = nullptr;
  // Three outcomes: the manager fails; it succeeds with no further light, so the current light
  // stays and is reported as the last; or the next light becomes current.
  if (!lights->GetNextLight(m_pCurrentLight, next)) {
    DisplayMessage(IDS_NEXT_LIGHT_FAILED);
  } else if (next == nullptr) {
    DisplayMessage(IDS_LAST_LIGHT_SHOWN);
  } else {
    m_pCurrentLight = next;
    DisplayCurrentLight();
    DisplayMessage(IDS_NEXT_LIGHT_SHOWN);
  }
}

void CZUVidovsFormView::OnButtonPrev() {
  CLightsManager* lights = GetLightsManager();
  if (lights == nullptr || !SaveModifiedLight()) return;
  CLightFrame* previous = nullptr;
  if (!lights->GetPrevLight(m_pCurrentLight, previous)) {
    DisplayMessage(IDS_PREV_LIGHT_FAILED);
  } else if (previous == nullptr) {
    DisplayMessage(IDS_FIRST_LIGHT_SHOWN);
  } else {
    m_pCurrentLight = previous;
    DisplayCurrentLight();
    DisplayMessage(IDS_PREV_LIGHT_SHOWN);
  }
}

// Makes a new white directional light pointing along +z and makes it current. A failure, a throw
// or a null light leaves the current light as it was.
void CZUVidovsFormView::OnButtonCreate() {
  CLightsManager* lights = GetLightsManager();
  if (lights == nullptr || !SaveModifiedLight()) return;
  D3DLIGHT8 properties;
  std::memset(&properties, 0, sizeof(properties));
  properties.Type = D3DLIGHT_DIRECTIONAL;
  properties.Diffuse = properties.Specular = properties.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
  properties.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
  char name[] = "DirectionalLightFrame";
  CDirectionalLightFrame* light = nullptr;
  bool created = false;
  try {
    created = lights->CreateDirectionalLight(light, &properties, name, false);
  } catch (const char*) {
    created = false;
  }
  if (!created || light == nullptr) {
    DisplayMessage(IDS_LIGHT_CREATION_FAILED);
    return;
  }
  m_pCurrentLight = light;
  DisplayCurrentLight();
  DisplayMessage(IDS_LIGHT_CREATED);
}

bool CZUVidovsFormView::DestroyLight(CLightFrame* light) {
  CLightsManager* lights = GetLightsManager();
  if (lights == nullptr || light == nullptr) return false;
  try {
    return lights->DestroyLight(light, false);
  } catch (const char*) {
    return false;
  }
}

void CZUVidovsFormView::OnButtonDelete() {
  CLightsManager* lights = GetLightsManager();
  if (lights == nullptr || !ExchangeData(true)) return;
  CLightFrame* found = nullptr;
  // The current light is looked up again by its index, so a pointer the manager no longer knows is
  // reported and not destroyed.
  if (m_pCurrentLight == nullptr || !lights->GetLight(m_pCurrentLight->GetLightIndex(), found) || found == nullptr) {
    DisplayMessage(IDS_CURRENT_LIGHT_FAILED);
    return;
  }
  // The successor is found before the destroy, while the light is still in the manager. After the
  // last light is deleted, the successor is null and the form is cleared.
  CLightFrame* next = nullptr;
  lights->GetNextLight(found, next);
  if (!DestroyLight(found)) {
    DisplayMessage(IDS_LIGHT_NOT_DESTROYED);
    return;
  }
  m_pCurrentLight = next;
  DisplayCurrentLight();
  DisplayMessage(IDS_LIGHT_DELETED);
}

// Writes the form's three light colour groups into the current light and then into the device. The
// modified flag is cleared only when both steps succeed; a failure is reported and returns false,
// which blocks navigation through SaveModifiedLight.
bool CZUVidovsFormView::SaveCurrentLight() {
  if (m_pCurrentLight == nullptr || !ExchangeData(true)) return false;
  // Only the colours change: the light keeps its type, direction and range.
  D3DLIGHT8 properties = *m_pCurrentLight->GetD3DLight();
  properties.Diffuse = ColourOf(m_fDiffuse);
  properties.Specular = ColourOf(m_fSpecular);
  properties.Ambient = ColourOf(m_fAmbient);
  bool saved = false;
  try {
    saved = m_pCurrentLight->SetProperties(&properties) && m_pCurrentLight->SetLightInDevice();
  } catch (const char*) {
    saved = false;
  }
  if (!saved) {
    DisplayMessage(IDS_LIGHT_NOT_SAVED);
    return false;
  }
  m_bLightModified = false;
  DisplayMessage(IDS_LIGHT_SAVED);
  return true;
}

void CZUVidovsFormView::OnButtonUpdate() { SaveCurrentLight(); }

// Writes the members back over the edits, dropping text typed since the last read, and rewrites
// the check boxes from their members too.
void CZUVidovsFormView::OnButtonCancelChanges() {
  ExchangeData(false);
  m_bLightModified = false;
}

// Clears the modified flag and sets which colour groups are usable before loading the light's
// diffuse, specular and ambient into the form; the background channels keep their values.
void CZUVidovsFormView::DisplayCurrentLight() {
  m_bLightModified = false;
  EnableFormControls();
  if (m_pCurrentLight == nullptr) {
    ClearForm();
    return;
  }
  const D3DLIGHT8* light = m_pCurrentLight->GetD3DLight();
  SetChannels(m_fDiffuse, light->Diffuse);
  SetChannels(m_fSpecular, light->Specular);
  SetChannels(m_fAmbient, light->Ambient);
  ExchangeData(false);
}

namespace {
void EnableGroup(CWnd* form, const int (&edits)[3], const int (&spins)[3], int sample, BOOL enable) {
  for (int i = 0; i < 3; ++i) {
    if (CWnd* edit = form->GetDlgItem(edits[i])) edit->EnableWindow(enable);
    if (CWnd* spin = form->GetDlgItem(spins[i])) spin->EnableWindow(enable);
  }
  if (CWnd* picture = form->GetDlgItem(sample)) picture->EnableWindow(enable);
}
const int kDiffuseSpins[3] = {IDC_DIFFUSE_RED_SPIN, IDC_DIFFUSE_GREEN_SPIN, IDC_DIFFUSE_BLUE_SPIN};
const int kSpecularSpins[3] = {IDC_SPECULAR_RED_SPIN, IDC_SPECULAR_GREEN_SPIN, IDC_SPECULAR_BLUE_SPIN};
const int kAmbientSpins[3] = {IDC_AMBIENT_RED_SPIN, IDC_AMBIENT_GREEN_SPIN, IDC_AMBIENT_BLUE_SPIN};
}  // namespace

void CZUVidovsFormView::DisableAllControls() {
  EnableGroup(this, kDiffuseEdits, kDiffuseSpins, IDC_DIFFUSE_SAMPLE, FALSE);
  EnableGroup(this, kSpecularEdits, kSpecularSpins, IDC_SPECULAR_SAMPLE, FALSE);
  EnableGroup(this, kAmbientEdits, kAmbientSpins, IDC_AMBIENT_SAMPLE, FALSE);
}

void CZUVidovsFormView::EnableAmbientLightControls() {
  EnableGroup(this, kAmbientEdits, kAmbientSpins, IDC_AMBIENT_SAMPLE, TRUE);
}

void CZUVidovsFormView::EnableDirectionalLightControls() {
  EnableGroup(this, kDiffuseEdits, kDiffuseSpins, IDC_DIFFUSE_SAMPLE, TRUE);
  EnableGroup(this, kSpecularEdits, kSpecularSpins, IDC_SPECULAR_SAMPLE, TRUE);
  EnableGroup(this, kAmbientEdits, kAmbientSpins, IDC_AMBIENT_SAMPLE, TRUE);
}

// All three light colour groups are disabled, then enabled again by the light's type: an ambient
// frame gets only the ambient group, a directional frame gets all three, and any other type gets
// none. The background group is never touched here.
void CZUVidovsFormView::EnableFormControls() {
  DisableAllControls();
  if (m_pCurrentLight == nullptr) return;
  switch (m_pCurrentLight->GetLightFrameType()) {
    case CLightFrame::eAmbientLightFrame:
      EnableAmbientLightControls();
      break;
    case CLightFrame::eDirectionalLightFrame:
      EnableDirectionalLightControls();
      break;
    default:
      break;
  }
}

// Zeroes the light colour groups only; the background and the check members keep their values when
// ExchangeData writes the form.
void CZUVidovsFormView::ClearForm() {
  std::memset(m_fDiffuse, 0, sizeof(m_fDiffuse));
  std::memset(m_fSpecular, 0, sizeof(m_fSpecular));
  std::memset(m_fAmbient, 0, sizeof(m_fAmbient));
  ExchangeData(false);
}

// Messages go to the status bar of whichever of the two frame types holds the view; under any
// other parent they are dropped.
void CZUVidovsFormView::DisplayMessage(UINT stringId) {
  if (auto* frame = DYNAMIC_DOWNCAST(CZUVidovsFormChildFrame, m_pParentFrame)) {
    frame->DisplayMessage(stringId);
  } else if (auto* splitter = DYNAMIC_DOWNCAST(CDXSplitterFrame, m_pParentFrame)) {
    splitter->DisplayMessage(stringId);
  }
}

// Create, first and last are always enabled; save and cancel only while the light is modified;
// previous, next and delete only while a light is current.
void CZUVidovsFormView::OnUpdateAnyNavigatorButton(CCmdUI* cmdUI) {
  switch (cmdUI->m_nID) {
    case ID_NAVIGATION_CREATE:
    case ID_NAVIGATION_FIRST:
    case ID_NAVIGATION_LAST:
      cmdUI->Enable(TRUE);
      break;
    case ID_NAVIGATION_SAVE:
    case ID_NAVIGATION_CANCEL:
      cmdUI->Enable(m_bLightModified);
      break;
    default:
      cmdUI->Enable(m_pCurrentLight != nullptr);
      break;
  }
}

// CZUVidovsFormChildFrame

CZUVidovsFormChildFrame::CZUVidovsFormChildFrame() : m_dwReserved(0) {}

CZUVidovsFormChildFrame::~CZUVidovsFormChildFrame() { m_dwReserved = 0; }

// Returning -1 makes the frame's creation fail when the status bar or the navigation toolbar
// cannot be made. The status bar has a single pane, pane 0, which DisplayMessage writes.
int CZUVidovsFormChildFrame::OnCreate(LPCREATESTRUCT create) {
  if (CMDIChildWnd::OnCreate(create) == -1) return -1;
  static const UINT indicators[] = {ID_SEPARATOR};
  if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
      !m_wndStatusBar.SetIndicators(indicators, 1)) {
    return -1;
  }
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                             WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                 CBRS_SIZE_DYNAMIC,
                             RECT{0, 0, 0, 0}, AFX_IDW_TOOLBAR) ||
      !m_wndToolBar.LoadToolBar(IDR_NAVIGATION_TOOLBAR)) {
    return -1;
  }
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  // The frame must allow docking before DockControlBar can place the toolbar, so both
  // EnableDocking calls come first.
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  m_wndToolBar.SetWindowText("Navigation Tool Bar");
  return 0;
}

// The base title is set first and then replaced by the document's title with a fixed suffix;
// without an active document, the base title stays.
void CZUVidovsFormChildFrame::OnUpdateFrameTitle(BOOL addToTitle) {
  CMDIChildWnd::OnUpdateFrameTitle(addToTitle);
  if (CDocument* document = GetActiveDocument()) SetWindowText(document->GetTitle() + " - Lights Manager");
}

// Loads the text from the string table by id and puts it in pane 0 in place of the previous
// message.
void CZUVidovsFormChildFrame::DisplayMessage(UINT stringId) {
  CString text;
  text.LoadString(stringId);
  m_wndStatusBar.SetPaneText(0, text);
}
