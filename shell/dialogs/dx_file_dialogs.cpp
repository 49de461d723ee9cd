/*
 * Two file dialogs, one for import and one for export, extend the common dialog with a template
 * that holds an options button, and each button runs a modal options dialog. The options dialogs
 * copy the host's g_appOptions into members, write the members to the controls, read them back and
 * store them in g_appOptions. The X-file dialog stores once on OK; the 3DS dialog stores after
 * every click or edit. Helpers in the anonymous namespace map checks, radio groups and texts to
 * ints and strings, and they tolerate a missing control.
 */
#include "dx_file_dialogs.h"

#include <appoptions.h>
#include <configfile.h>
#include <conv3dsargs.h>

#include <cstdlib>
#include <cstring>

#include "resource.h"

namespace {

// Casts without a type check: the id must name a button, or name nothing, in which case GetDlgItem
// gives NULL.
CButton* Button(const CWnd* dialog, UINT id) { return static_cast<CButton*>(dialog->GetDlgItem(id)); }

int GetCheck(const CWnd* dialog, UINT id) {
  CButton* button = Button(dialog, id);
  // A missing button reads as unchecked, and so does an indeterminate one, since only BST_CHECKED
  // counts.
  return button != NULL && button->GetCheck() == BST_CHECKED ? 1 : 0;
}

void SetCheck(CWnd* dialog, UINT id, int check) {
  if (CButton* button = Button(dialog, id)) button->SetCheck(check ? BST_CHECKED : BST_UNCHECKED);
}

// The index of the checked button among first..last, -1 for none.
int GetRadio(const CWnd* dialog, UINT first, UINT last) {
  // The ids from first to last are taken as one contiguous group and the first checked one wins,
  // e.g. first 100, last 102 with 101 checked gives 1.
  for (UINT id = first; id <= last; ++id)
    if (GetCheck(dialog, id)) return static_cast<int>(id - first);
  return -1;
}

void SetRadio(CWnd* dialog, UINT first, UINT last, int index) {
  // Checks the button at index and clears the rest, so -1, or any index out of range, leaves the
  // whole group cleared.
  for (UINT id = first; id <= last; ++id) SetCheck(dialog, id, static_cast<int>(id - first) == index);
}

CString GetText(const CWnd* dialog, UINT id) {
  CWnd* control = dialog->GetDlgItem(id);
  return control != NULL ? control->GetWindowTextString() : CString();
}

void SetText(CWnd* dialog, UINT id, const CString& text) {
  CWnd* control = dialog->GetDlgItem(id);
  // Writes only a changed text, so a control that already shows that text sends no change
  // notification.
  if (control != NULL && control->GetWindowTextString() != text) control->SetWindowText(text);
}

BYTE AsByte(int value) { return value != 0 ? 1 : 0; }

CString FormatFloat(float value) {
  CString text;
  // Two significant digits: 2.5 gives "2.5", 0.333 gives "0.33", 1234.5 gives "1.2e+03".
  text.Format("%.2g", static_cast<double>(value));
  return text;
}

// A value's text as the form shows it: two digits. Reading it back gives the
// value it was made from as long as the text is unchanged, so that an edit
// that nobody typed into keeps every digit of the host's value.
CString FillValue(float value, CDX3dsOptionsDialog::SShownValue& shown) {
  // For 1234.5 the edit shows "1.2e+03", and reading that text back unchanged gives 1234.5, not
  // 1200.
  shown.text = FormatFloat(value);
  shown.value = value;
  return shown.text;
}

// A text that is not a number reads as 0.
float ReadValue(const CString& text, const CDX3dsOptionsDialog::SShownValue& shown) {
  // A changed text goes through atof, which stops at the first character it cannot use, e.g.
  // "1.5x" gives 1.5.
  return text == shown.text ? shown.value : static_cast<float>(std::atof(text));
}

}  // namespace

// CDXImportDialog

IMPLEMENT_DYNAMIC(CDXImportDialog, CFileDialog)

BEGIN_MESSAGE_MAP(CDXImportDialog, CFileDialog)
ON_CONTROL(BN_CLICKED, IDC_IMPORT_OPTIONS_BUTTON, OnOptions)
END_MESSAGE_MAP()

CDXImportDialog::CDXImportDialog(BOOL openFileDialog, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                                 CWnd* parent)
    : CFileDialog(openFileDialog, defaultExt, fileName, flags, filter, parent) {
  // OFN_ENABLETEMPLATE makes the common dialog add the child template named below, which holds the
  // options button, in explorer style.
  m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
  m_ofn.lpTemplateName = IDD_IMPORT_FILE_TEMPLATE;
  m_ofn.lpstrTitle = "Import 3d objects";
  // strnlen bounds the length by the array, so the copy works even without a terminator; the
  // member outlives the constructor because m_ofn keeps only a pointer to it.
  m_strInitialFolder = CString(g_appOptions.szImportFolder, static_cast<int>(strnlen(g_appOptions.szImportFolder,
                                                                                      sizeof g_appOptions.szImportFolder)));
  m_ofn.lpstrInitialDir = m_strInitialFolder;
}

// Modal over the file dialog; its changes reach g_appOptions as they are made, whichever button
// closes it.
void CDXImportDialog::OnOptions() {
  CDX3dsOptionsDialog options(this);
  options.DoModal();
}

// CDXSaveFileDialog

IMPLEMENT_DYNAMIC(CDXSaveFileDialog, CFileDialog)

BEGIN_MESSAGE_MAP(CDXSaveFileDialog, CFileDialog)
ON_CONTROL(BN_CLICKED, IDC_XSAVE_OPTIONS_BUTTON, OnOptions)
END_MESSAGE_MAP()

CDXSaveFileDialog::CDXSaveFileDialog(BOOL, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                                     CWnd* parent)
    : CFileDialog(FALSE, defaultExt, fileName, flags, filter, parent) {
  m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
  m_ofn.lpTemplateName = IDD_SAVE_FILE_TEMPLATE;
  m_ofn.lpstrTitle = "Export the selected 3d object";
}

BOOL CDXSaveFileDialog::OnInitDialog() {
  CFileDialog::OnInitDialog();
  return TRUE;
}

void CDXSaveFileDialog::OnOptions() {
  CDXSaveOptionsDialog options(this);
  options.DoModal();
}

// CDXSaveOptionsDialog

IMPLEMENT_DYNAMIC(CDXSaveOptionsDialog, CDialog)

BEGIN_MESSAGE_MAP(CDXSaveOptionsDialog, CDialog)
ON_COMMAND_RANGE(IDC_XSAVE_BINARY, IDC_XSAVE_TEXT, OnFormat)
END_MESSAGE_MAP()

CDXSaveOptionsDialog::CDXSaveOptionsDialog(CWnd* parent)
    : CDialog(IDD_XFILE_SAVE_OPTIONS, parent), m_nFormat(-1), m_bCompressed(0), m_bSaveTemplates(0) {}

BOOL CDXSaveOptionsDialog::OnInitDialog() {
  // dwXFileFormat packs two choices: 0 binary, 1 text, 2 compressed binary, 3 compressed text. Any
  // other value leaves format at -1 and compressed at 0, so no radio is checked.
  switch (g_appOptions.dwXFileFormat) {
    case 0: m_nFormat = 0; m_bCompressed = 0; break;
    case 1: m_nFormat = 1; m_bCompressed = 0; break;
    case 2: m_nFormat = 0; m_bCompressed = 1; break;
    case 3: m_nFormat = 1; m_bCompressed = 1; break;
    default: break;
  }
  m_bSaveTemplates = g_appOptions.bSaveTemplates != 0;
  WriteControls();
  return TRUE;
}

void CDXSaveOptionsDialog::WriteControls() {
  SetRadio(this, IDC_XSAVE_BINARY, IDC_XSAVE_TEXT, m_nFormat);
  SetCheck(this, IDC_XSAVE_COMPRESSED, m_bCompressed);
  SetCheck(this, IDC_XSAVE_TEMPLATES, m_bSaveTemplates);
}

void CDXSaveOptionsDialog::ReadControls() {
  m_nFormat = GetRadio(this, IDC_XSAVE_BINARY, IDC_XSAVE_TEXT);
  m_bCompressed = GetCheck(this, IDC_XSAVE_COMPRESSED);
  m_bSaveTemplates = GetCheck(this, IDC_XSAVE_TEMPLATES);
}

void CDXSaveOptionsDialog::OnFormat(UINT id) {
  // Checks the clicked radio by hand and clears the others; its index is its id's distance from
  // IDC_XSAVE_BINARY.
  SetRadio(this, IDC_XSAVE_BINARY, IDC_XSAVE_TEXT, static_cast<int>(id - IDC_XSAVE_BINARY));
}

void CDXSaveOptionsDialog::OnOK() {
  ReadControls();
  // With no format chosen (-1), neither line runs and dwXFileFormat keeps its old value; otherwise
  // the code is rebuilt, e.g. text plus compressed gives 3.
  if (m_nFormat == 0) g_appOptions.dwXFileFormat = m_bCompressed ? 2 : 0;
  if (m_nFormat == 1) g_appOptions.dwXFileFormat = m_bCompressed ? 3 : 1;
  g_appOptions.bSaveTemplates = AsByte(m_bSaveTemplates);
  EndDialog(IDOK);
}

// CDX3dsOptionsDialog

IMPLEMENT_DYNAMIC(CDX3dsOptionsDialog, CDialog)

BEGIN_MESSAGE_MAP(CDX3dsOptionsDialog, CDialog)
ON_CONTROL(BN_CLICKED, IDC_3DS_SINGLE_MESH, OnChange)
ON_CONTROL(BN_CLICKED, IDC_3DS_REVERSE_WINDING, OnChange)
ON_CONTROL(BN_CLICKED, IDC_3DS_LIGHTWAVE, OnChange)
ON_CONTROL(BN_CLICKED, IDC_3DS_SWITCH_NO_TEXTURE, OnChange)
ON_CONTROL(BN_CLICKED, IDC_3DS_DIRECT_REVERSE_WINDING, OnChange)
ON_CONTROL(BN_CLICKED, IDC_3DS_SWITCH_NO_FRAME_TRANSFORM, OnChange)
ON_CONTROL(BN_CLICKED, IDC_3DS_FLATTEN_HIERARCHY, OnChange)
ON_CONTROL(BN_CLICKED, IDC_3DS_SWITCH_WRAP_TOP_FRAME, OnChange)
ON_COMMAND_RANGE(IDC_3DS_VERBOSE_OFF, IDC_3DS_VERBOSE_DEBUGGING, OnRadio)
ON_COMMAND_RANGE(IDC_3DS_DIRECT_IMPORT, IDC_3DS_USE_CONVERTER, OnRadio)
ON_CONTROL(EN_CHANGE, IDC_3DS_TEXTURE_EXTENSION, OnChange)
ON_CONTROL(EN_CHANGE, IDC_3DS_VALUE_SCALING, OnChange)
ON_CONTROL(EN_CHANGE, IDC_3DS_VALUE_ALPHA_ADD, OnChange)
ON_CONTROL(EN_CHANGE, IDC_3DS_VALUE_ALPHA_UNDER, OnChange)
ON_CONTROL(BN_CLICKED, IDC_3DS_RESET, OnReset)
END_MESSAGE_MAP()

CDX3dsOptionsDialog::CDX3dsOptionsDialog(CWnd* parent)
    : CDialog(IDD_3DS_LOADING_OPTIONS, parent),
      m_bSingleMesh(0),
      m_bNoFrameTransform(0),
      m_bFlattenHierarchy(0),
      m_bNoTexture(0),
      m_bReverseWinding(0),
      m_bLightwave(0),
      m_nVerbose(-1),
      m_bWrapTopFrame(0),
      m_nLoadingMethod(-1),
      m_bDirectReverseWinding(0) {}

// Subclassing attaches the CFloatEdit members to the dialog's existing edits before FillForm
// writes their texts.
BOOL CDX3dsOptionsDialog::OnInitDialog() {
  m_AlphaUnderEdit.SubclassDlgItem(IDC_3DS_VALUE_ALPHA_UNDER, this);
  m_AlphaAddEdit.SubclassDlgItem(IDC_3DS_VALUE_ALPHA_ADD, this);
  m_ScalingEdit.SubclassDlgItem(IDC_3DS_VALUE_SCALING, this);
  FillForm();
  return TRUE;
}

void CDX3dsOptionsDialog::FillForm() {
  const APPOPTIONS& o = g_appOptions;
  m_nLoadingMethod = static_cast<int>(o.dw3dsLoadingMethod);
  m_strAlphaAdd = FillValue(o.fConvAlphaAdd, m_shownAlphaAdd);
  m_strAlphaUnder = FillValue(o.fConvAlphaUnder, m_shownAlphaUnder);
  m_strScaling = FillValue(o.fConvScaling, m_shownScaling);
  m_bSingleMesh = o.bConvSingleMesh;
  m_bNoFrameTransform = o.bConvNoFrameTransform;
  m_bFlattenHierarchy = o.bConvFlattenHierarchy;
  m_bNoTexture = o.bConvNoTexture;
  m_bReverseWinding = o.bConvReverseWinding;
  m_bLightwave = o.bConvLightwave;
  m_bWrapTopFrame = o.bConvWrapTopFrame;
  // At most 4 characters are taken from the host's extension array, whether or not it is
  // terminated.
  m_strTextureExtension = CString(o.szConvTextureExt, static_cast<int>(strnlen(o.szConvTextureExt, 4)));
  m_nVerbose = static_cast<int>(o.dwConvVerbose);
  // The converter's command line is built from g_appOptions, not from these members, and
  // ReadControls never reads it back.
  m_strArguments = GetConv3dsArguments();
  m_bDirectReverseWinding = o.bReverse3dsWinding;
  WriteControls();
}

void CDX3dsOptionsDialog::SaveForm() {
  // The controls are read first and every member then goes into g_appOptions, so this must run
  // only once the controls exist.
  ReadControls();
  APPOPTIONS& o = g_appOptions;
  o.dw3dsLoadingMethod = static_cast<DWORD>(m_nLoadingMethod);
  o.dwConvVerbose = static_cast<DWORD>(m_nVerbose);
  o.fConvAlphaAdd = ReadValue(m_strAlphaAdd, m_shownAlphaAdd);
  o.fConvAlphaUnder = ReadValue(m_strAlphaUnder, m_shownAlphaUnder);
  o.fConvScaling = ReadValue(m_strScaling, m_shownScaling);
  o.bConvSingleMesh = AsByte(m_bSingleMesh);
  o.bConvNoFrameTransform = AsByte(m_bNoFrameTransform);
  o.bConvFlattenHierarchy = AsByte(m_bFlattenHierarchy);
  o.bConvNoTexture = AsByte(m_bNoTexture);
  o.bConvReverseWinding = AsByte(m_bReverseWinding);
  o.bConvLightwave = AsByte(m_bLightwave);
  o.bConvWrapTopFrame = AsByte(m_bWrapTopFrame);
  // At most 4 characters, always terminated.
  SetConvTextureExtension(m_strTextureExtension);
  o.bReverse3dsWinding = AsByte(m_bDirectReverseWinding);
}

void CDX3dsOptionsDialog::WriteControls() {
  // Writing the edits notifies changes that must not write through.
  m_bWriting = true;
  SetRadio(this, IDC_3DS_DIRECT_IMPORT, IDC_3DS_USE_CONVERTER, m_nLoadingMethod);
  SetText(this, IDC_3DS_VALUE_ALPHA_ADD, m_strAlphaAdd);
  SetText(this, IDC_3DS_VALUE_ALPHA_UNDER, m_strAlphaUnder);
  SetText(this, IDC_3DS_VALUE_SCALING, m_strScaling);
  SetCheck(this, IDC_3DS_SINGLE_MESH, m_bSingleMesh);
  SetCheck(this, IDC_3DS_SWITCH_NO_FRAME_TRANSFORM, m_bNoFrameTransform);
  SetCheck(this, IDC_3DS_FLATTEN_HIERARCHY, m_bFlattenHierarchy);
  SetCheck(this, IDC_3DS_SWITCH_NO_TEXTURE, m_bNoTexture);
  SetCheck(this, IDC_3DS_REVERSE_WINDING, m_bReverseWinding);
  SetText(this, IDC_3DS_TEXTURE_EXTENSION, m_strTextureExtension);
  SetCheck(this, IDC_3DS_LIGHTWAVE, m_bLightwave);
  SetRadio(this, IDC_3DS_VERBOSE_OFF, IDC_3DS_VERBOSE_DEBUGGING, m_nVerbose);
  SetCheck(this, IDC_3DS_SWITCH_WRAP_TOP_FRAME, m_bWrapTopFrame);
  SetText(this, IDC_3DS_ARGUMENTS, m_strArguments);
  SetCheck(this, IDC_3DS_DIRECT_REVERSE_WINDING, m_bDirectReverseWinding);
  m_bWriting = false;
}

void CDX3dsOptionsDialog::ReadControls() {
  m_nLoadingMethod = GetRadio(this, IDC_3DS_DIRECT_IMPORT, IDC_3DS_USE_CONVERTER);
  m_strAlphaAdd = GetText(this, IDC_3DS_VALUE_ALPHA_ADD);
  m_strAlphaUnder = GetText(this, IDC_3DS_VALUE_ALPHA_UNDER);
  m_strScaling = GetText(this, IDC_3DS_VALUE_SCALING);
  m_bSingleMesh = GetCheck(this, IDC_3DS_SINGLE_MESH);
  m_bNoFrameTransform = GetCheck(this, IDC_3DS_SWITCH_NO_FRAME_TRANSFORM);
  m_bFlattenHierarchy = GetCheck(this, IDC_3DS_FLATTEN_HIERARCHY);
  m_bNoTexture = GetCheck(this, IDC_3DS_SWITCH_NO_TEXTURE);
  m_bReverseWinding = GetCheck(this, IDC_3DS_REVERSE_WINDING);
  m_strTextureExtension = GetText(this, IDC_3DS_TEXTURE_EXTENSION);
  m_bLightwave = GetCheck(this, IDC_3DS_LIGHTWAVE);
  m_nVerbose = GetRadio(this, IDC_3DS_VERBOSE_OFF, IDC_3DS_VERBOSE_DEBUGGING);
  m_bWrapTopFrame = GetCheck(this, IDC_3DS_SWITCH_WRAP_TOP_FRAME);
  m_bDirectReverseWinding = GetCheck(this, IDC_3DS_DIRECT_REVERSE_WINDING);
}

void CDX3dsOptionsDialog::OnChange() {
  // Ignores the notifications that WriteControls itself raises; without this check, each SetText
  // would re-enter SaveForm halfway through writing the controls.
  if (m_bWriting) return;
  // The order matters: the host's options are updated first, then the arguments are rebuilt from
  // them, then every control is rewritten, which refreshes the arguments box.
  SaveForm();
  m_strArguments = GetConv3dsArguments();
  WriteControls();
}

void CDX3dsOptionsDialog::OnRadio(UINT id) {
  // Relies on the ids of the loading-method group lying above those of the verbose group, since
  // both ranges arrive here.
  if (id >= IDC_3DS_DIRECT_IMPORT) {
    SetRadio(this, IDC_3DS_DIRECT_IMPORT, IDC_3DS_USE_CONVERTER, static_cast<int>(id - IDC_3DS_DIRECT_IMPORT));
  } else {
    SetRadio(this, IDC_3DS_VERBOSE_OFF, IDC_3DS_VERBOSE_DEBUGGING, static_cast<int>(id - IDC_3DS_VERBOSE_OFF));
  }
  OnChange();
}

void CDX3dsOptionsDialog::OnReset() {
  CONFIGFILE defaults;
  // A fresh CONFIGFILE gets the built-in settings, which SetAppOptions takes into the host's
  // options; FillForm then reloads the form from those.
  SetDefaultConfigData(defaults);
  SetAppOptions(defaults);
  FillForm();
}

void CDX3dsOptionsDialog::OnOK() {
  // Earlier saves already happened on each change, and since the dialog has no OnCancel of its
  // own, Cancel keeps them too.
  SaveForm();
  EndDialog(IDOK);
}
