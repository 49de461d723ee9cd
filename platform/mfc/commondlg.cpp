// The file and colour dialogs over Qt's own (not the system's native ones,
// so that a child template's controls can join them).
#include <QtCore/QMimeDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QGridLayout>

#include "afxdlgs.h"
#include "afxqt.h"

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CDialog)

namespace {

// "Name|*.a;*.b|Other|*.c||" as Qt's name filters "Name (*.a *.b)".
QStringList NameFilters(const CString& filter) {
  // "Text|*.txt;*.log||" splits to Text, *.txt;*.log, "", "" and becomes "Text (*.txt *.log)"; an
  // empty name ends the list, and a name with no pattern after it is dropped by the i + 1 bound.
  QStringList parts = AfxToQString(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString patterns = parts[i + 1];
    filters << QString("%1 (%2)").arg(parts[i], patterns.replace(';', ' '));
  }
  return filters;
}

// The icons and types that the file dialogs show, told from what the folder
// listing already knows (kind and name), never from a file's content: Qt's
// own provider reads a file whose name says nothing of its type, and a read
// that never ends (a device, a special file) would hold the dialog for good.
class CNameIconProvider : public QFileIconProvider {
 public:
  // Both icon overloads are overridden, so icon(Drive) and icon(Folder) in the next method resolve
  // to the type-based version.
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override {
    if (info.isRoot()) return icon(Drive);
    return icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    // Only regular files are typed here, matched by extension alone: "notes.txt" shows its MIME
    // comment, and a type with no comment shows its MIME name.
    if (!info.isFile() || info.isRoot()) return QFileIconProvider::type(info);
    const QMimeType mime = m_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
  }

 private:
  QMimeDatabase m_types;
};

// One provider for every file dialog, as long as the application: a dialog
// does not own the provider that it is given.
QAbstractFileIconProvider* NameIconProvider() {
  // The holder is a QObject so that the application, as its parent, deletes it along with the
  // provider.
  struct SHolder : QObject {
    CNameIconProvider provider;
  };
  QCoreApplication* app = QCoreApplication::instance();
  // The holder is found by object name among the application's direct children; the first call
  // creates it and later calls reuse it. A QCoreApplication instance must already exist.
  auto* holder = static_cast<SHolder*>(app->findChild<QObject*>("AfxNameIconProvider", Qt::FindDirectChildrenOnly));
  if (!holder) {
    holder = new SHolder;
    holder->setObjectName("AfxNameIconProvider");
    holder->setParent(app);
  }
  return &holder->provider;
}

}  // namespace

// CFileDialog

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent)
    : m_bOpen(openFileDialog),
      m_strDefaultExt(defaultExt ? defaultExt : ""),
      m_strFileName(fileName ? fileName : ""),
      m_strFilter(filter ? filter : "") {
  m_ofn.Flags = flags;
  m_pParentForDialog = parent;
}

QWidget* CFileDialog::CreateWidget(QWidget* parent) {
  auto* dialog = new QFileDialog(parent);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setIconProvider(NameIconProvider());
  dialog->setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // ExistingFile is used only for an open dialog with OFN_FILEMUSTEXIST; every other combination
  // accepts any name.
  dialog->setFileMode(m_bOpen && (m_ofn.Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                    : QFileDialog::AnyFile);
  // A leading dot is stripped, so ".txt" becomes "txt", the form Qt's default suffix takes.
  if (!m_strDefaultExt.IsEmpty()) dialog->setDefaultSuffix(AfxToQString(m_strDefaultExt).remove(0, m_strDefaultExt[0] == '.' ? 1 : 0));
  QStringList filters = NameFilters(m_strFilter);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  if (m_ofn.lpstrTitle) dialog->setWindowTitle(AfxToQString(m_ofn.lpstrTitle));
  if (m_ofn.lpstrInitialDir && *m_ofn.lpstrInitialDir) dialog->setDirectory(AfxToQString(m_ofn.lpstrInitialDir));
  if (!m_strFileName.IsEmpty()) dialog->selectFile(AfxToQString(m_strFileName));
  // Each field is filled only if still unset, so a path from SetPathName or a result from
  // EndDialog or the hook takes precedence; -1 in m_nModalResult means no result yet.
  QObject::connect(dialog, &QDialog::accepted, [this, dialog] {
    if (m_strPath.IsEmpty() && !dialog->selectedFiles().isEmpty()) m_strPath = AfxFromQString(dialog->selectedFiles().first());
    if (m_nModalResult < 0) m_nModalResult = IDOK;
  });
  QObject::connect(dialog, &QDialog::rejected, [this] {
    if (m_nModalResult < 0) m_nModalResult = IDCANCEL;
  });
  return dialog;
}

INT_PTR CFileDialog::DoModal() {
  // Reset on every run so that a path or result from a previous call cannot carry over.
  m_strPath.Empty();
  m_nModalResult = -1;
  // With no desktop, the dialog returns IDCANCEL without creating any widget.
  if (!AfxDesktopActive()) return IDCANCEL;
  if (!CWnd::CreateEx(0, nullptr, nullptr, WS_POPUP, RECT{0, 0, 0, 0}, nullptr, 0)) return -1;
  // The cast relies on m_pWidget being the QFileDialog that CreateWidget returns.
  auto* dialog = static_cast<QFileDialog*>(m_pWidget);
  CWnd* owner = m_pParentForDialog;
  // Reparenting with Qt::Dialog keeps it a separate window while tying it to the owner's widget.
  if (owner && owner->GetWidget()) dialog->setParent(owner->GetWidget(), Qt::Dialog);
  // The child template's controls go in a row under the dialog's own.
  const AfxDialogTemplate* child = m_ofn.lpTemplateName ? AfxFindDialog(m_ofn.lpTemplateName) : nullptr;
  if (child) {
    auto* row = new QWidget(dialog);
    row->setFont(AfxDialogFont(*child));
    // The template's size is mapped to pixels, and its bottom edge becomes the row's minimum
    // height.
    row->setMinimumHeight(AfxMapDialogRect(*child, 0, 0, child->cx, child->cy).bottom);
    // The row is appended as a new grid row spanning every column; if the layout is not a grid,
    // the row is not placed in any layout.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) grid->addWidget(row, grid->rowCount(), 0, 1, -1);
    for (const AfxDialogItem& item : child->items) {
      CWnd* control = AfxNewControl(item.className, item.style);
      control->m_bAutoDelete = TRUE;
      // Controls are created as children of this dialog's window with their template ids and then
      // moved into the row; one that fails to create is deleted and skipped.
      if (!control->CreateEx(0, item.className, item.text, item.style | WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0},
                             this, item.id)) {
        delete control;
        continue;
      }
      control->GetWidget()->setParent(row);
      AfxPlaceDialogItem(control, item);
      control->GetWidget()->show();
    }
  }
  OnInitDialog();
  // The hook may set a result, and if it does, the dialog is never shown.
  AfxCallModalDialogHook(this);
  if (m_nModalResult < 0) dialog->exec();
  INT_PTR result = m_nModalResult < 0 ? IDCANCEL : m_nModalResult;
  // When the result came from EndDialog or the hook rather than from acceptance, the selected path
  // is read here instead.
  if (result == IDOK && m_strPath.IsEmpty() && !dialog->selectedFiles().isEmpty()) {
    m_strPath = AfxFromQString(dialog->selectedFiles().first());
  }
  DestroyWindow();
  return result;
}

void CFileDialog::OnOK() { EndDialog(IDOK); }

void CFileDialog::SetPathName(LPCSTR path) {
  m_strPath = path ? path : "";
  if (auto* dialog = qobject_cast<QFileDialog*>(m_pWidget)) dialog->selectFile(AfxToQString(path));
}

CString CFileDialog::GetFileName() const {
  int slash = m_strPath.ReverseFind('/');
  // Only '/' is treated as a separator: "/a/b.txt" gives "b.txt", and a path with no slash is
  // returned whole.
  return slash >= 0 ? m_strPath.Mid(slash + 1) : m_strPath;
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  // With dot > 0, a name such as ".profile" keeps its whole name as the title, while GetFileExt
  // returns "profile"; "a.tar.gz" gives the title "a.tar" and the extension "gz".
  return dot > 0 ? name.Left(dot) : name;
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot >= 0 ? name.Mid(dot + 1) : CString();
}

CString CFileDialog::GetFolderPath() const {
  int slash = m_strPath.ReverseFind('/');
  // "/a/b.txt" gives "/a", "/b.txt" gives an empty string, and a path with no slash also gives an
  // empty string.
  return slash >= 0 ? m_strPath.Left(slash) : CString();
}

// CColorDialog

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) {
  m_cc.rgbResult = initial;
  m_cc.Flags = flags;
  m_pParentForDialog = parent;
}

QWidget* CColorDialog::CreateWidget(QWidget* parent) {
  auto* dialog = new QColorDialog(parent);
  dialog->setOption(QColorDialog::DontUseNativeDialog);
  dialog->setCurrentColor(QColor(GetRValue(m_cc.rgbResult), GetGValue(m_cc.rgbResult), GetBValue(m_cc.rgbResult)));
  // Only acceptance is wired; a rejection leaves -1, which DoModal turns into IDCANCEL.
  QObject::connect(dialog, &QDialog::accepted, [this] {
    if (m_nModalResult < 0) m_nModalResult = IDOK;
  });
  return dialog;
}

INT_PTR CColorDialog::DoModal() {
  m_nModalResult = -1;
  if (!AfxDesktopActive()) return IDCANCEL;
  if (!CWnd::CreateEx(0, nullptr, nullptr, WS_POPUP, RECT{0, 0, 0, 0}, nullptr, 0)) return -1;
  auto* dialog = static_cast<QColorDialog*>(m_pWidget);
  OnInitDialog();
  // The hook answers it, as it answers every modal dialog.
  if (m_nModalResult < 0) AfxCallModalDialogHook(this);
  if (m_nModalResult < 0) dialog->exec();
  INT_PTR result = m_nModalResult < 0 ? IDCANCEL : m_nModalResult;
  // rgbResult changes only on IDOK, so a cancelled dialog keeps the initial colour.
  if (result == IDOK) {
    QColor color = dialog->currentColor();
    m_cc.rgbResult = RGB(color.red(), color.green(), color.blue());
  }
  DestroyWindow();
  return result;
}

void CColorDialog::SetCurrentColor(COLORREF color) {
  // This affects only a dialog that is currently showing; m_cc.rgbResult is left unchanged.
  if (auto* dialog = qobject_cast<QColorDialog*>(m_pWidget)) {
    dialog->setCurrentColor(QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
  }
}

void CColorDialog::OnOK() { EndDialog(IDOK); }
