// Splitters, control views and the common dialogs of the window layer.
#include <afxcview.h>
#include <afxdesktop.h>
#include <afxdlgs.h>
#include <afxext.h>
#include <afxrich.h>
#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTimer>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QFileDialog>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_folder.h"

#include "scoped_resources.h"

namespace {

// kFrame is the resource id that the fixture's frame loads and its title string is registered
// under; kOptionsTemplate names the dialog template merged into the options file dialog;
// kOptionsButton is the id that the template's button and the message map below share.
constexpr UINT kFrame = 9300, kOptionsTemplate = 9301, kOptionsButton = 1174;

// The three panes add only dynamic creation, so that RUNTIME_CLASS can hand them to
// CSplitterWnd::CreateView, which builds each view from its runtime class.
class CListPane : public CListView {
  DECLARE_DYNCREATE(CListPane)
};
IMPLEMENT_DYNCREATE(CListPane, CListView)
class CTreePane : public CTreeView {
  DECLARE_DYNCREATE(CTreePane)
};
IMPLEMENT_DYNCREATE(CTreePane, CTreeView)
class CTextPane : public CRichEditView {
  DECLARE_DYNCREATE(CTextPane)
};
IMPLEMENT_DYNCREATE(CTextPane, CRichEditView)

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_frame = new CFrameWnd;
    ASSERT_TRUE(m_frame->LoadFrame(kFrame));
  }
  void TearDown() override { m_frame->DestroyWindow(); }
  // A member, so it is constructed with the fixture, before SetUp, and the frame's id already has
  // its title when LoadFrame reads it.
  const CScopedString m_title{kFrame, "Controls"};
  CFrameWnd* m_frame = nullptr;
};

TEST_F(ControlsTest, NestedStaticSplittersHoldTheirViewsInTheirPanes) {
  CSplitterWnd outer, inner;
  ASSERT_TRUE(outer.CreateStatic(m_frame, 1, 2));
  // The inner splitter is a child of the outer one with the id of outer pane (0, 1), so it fills
  // that pane; the check on GetPane(0, 1) relies on this.
  ASSERT_TRUE(inner.CreateStatic(&outer, 2, 1, WS_CHILD | WS_VISIBLE, outer.IdFromRowCol(0, 1)));
  ASSERT_TRUE(outer.CreateView(0, 0, RUNTIME_CLASS(CTreePane), SIZE{200, 300}, nullptr));
  ASSERT_TRUE(inner.CreateView(0, 0, RUNTIME_CLASS(CListPane), SIZE{400, 150}, nullptr));
  ASSERT_TRUE(inner.CreateView(1, 0, RUNTIME_CLASS(CTextPane), SIZE{400, 150}, nullptr));
  // The pane already holds the tree view, so the call fails and the tree stays.
  EXPECT_FALSE(outer.CreateView(0, 0, RUNTIME_CLASS(CListPane), SIZE{1, 1}, nullptr));  // taken
  EXPECT_EQ(outer.GetPane(0, 1), &inner);
  auto* tree = DYNAMIC_DOWNCAST(CTreePane, outer.GetPane(0, 0));
  auto* list = DYNAMIC_DOWNCAST(CListPane, inner.GetPane(0, 0));
  auto* text = DYNAMIC_DOWNCAST(CTextPane, inner.GetPane(1, 0));
  ASSERT_TRUE(tree && list && text);

  HTREEITEM root = tree->GetTreeCtrl().InsertItem("World");
  HTREEITEM child = tree->GetTreeCtrl().InsertItem("Mesh", root);
  tree->GetTreeCtrl().SetItemData(child, 42);
  EXPECT_EQ(tree->GetTreeCtrl().GetChildItem(root), child);
  EXPECT_EQ(tree->GetTreeCtrl().GetItemData(child), 42u);
  EXPECT_EQ(tree->GetTreeCtrl().GetCount(), 2u);

  CListCtrl& rows = list->GetListCtrl();
  rows.InsertColumn(0, "Job");
  rows.InsertColumn(1, "Status");
  rows.SetItemText(rows.InsertItem(0, "Import"), 1, "Done");
  EXPECT_STREQ(rows.GetItemText(0, 1), "Done");

  // SetSel(-1, -1) puts the caret after the text; inserting "one\ntwo" there gives one line break,
  // so two lines.
  text->GetRichEditCtrl().SetSel(-1, -1);
  text->GetRichEditCtrl().ReplaceSel("one\ntwo");
  EXPECT_EQ(text->GetRichEditCtrl().GetLineCount(), 2);
  // The inner splitter is a child of the outer one, so it is destroyed first.
  inner.DestroyWindow();
  outer.DestroyWindow();
}

// The texts of the items from item on, sibling after sibling.
std::vector<std::string> SiblingTexts(CTreeCtrl& tree, HTREEITEM item) {
  // Gives an empty vector when item is NULL.
  std::vector<std::string> texts;
  for (; item != nullptr; item = tree.GetNextSiblingItem(item)) texts.emplace_back(tree.GetItemText(item));
  return texts;
}

TEST_F(ControlsTest, ATreesSiblingsFollowOneAnotherAsItemsComeAndGo) {
  CSplitterWnd splitter;
  ASSERT_TRUE(splitter.CreateStatic(m_frame, 1, 1));
  ASSERT_TRUE(splitter.CreateView(0, 0, RUNTIME_CLASS(CTreePane), SIZE{200, 300}, nullptr));
  CTreeCtrl& tree = DYNAMIC_DOWNCAST(CTreePane, splitter.GetPane(0, 0))->GetTreeCtrl();
  using Texts = std::vector<std::string>;
  // At the root, then below an item.
  for (int level = 0; level < 2; ++level) {
    // Level 0 fills the root; at level 1 "Frame" is appended at the root after a, b and e, which
    // is why the last check ends with it.
    HTREEITEM parent = level == 0 ? TVI_ROOT : tree.InsertItem("Frame");
    HTREEITEM b = tree.InsertItem("b", parent);
    HTREEITEM d = tree.InsertItem("d", parent);
    // Traced: b, d appended; a put first; c after b gives a, b, c, d; then e after d gives a, b,
    // c, d, e.
    tree.InsertItem("a", parent, TVI_FIRST);
    tree.InsertItem("c", parent, b);
    HTREEITEM first = level == 0 ? tree.GetRootItem() : tree.GetChildItem(parent);
    EXPECT_EQ(SiblingTexts(tree, first), (Texts{"a", "b", "c", "d"}));
    tree.InsertItem("e", parent, d);
    // A walk that deletes what it has passed.
    Texts walked;
    for (HTREEITEM item = first; item != nullptr;) {
      // The next sibling is taken before the item can be deleted, so the walk goes on past a
      // deleted item.
      HTREEITEM next = tree.GetNextSiblingItem(item);
      walked.emplace_back(tree.GetItemText(item));
      if (walked.back() == "b" || walked.back() == "c") tree.DeleteItem(item);
      item = next;
    }
    EXPECT_EQ(walked, (Texts{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(SiblingTexts(tree, first), (Texts{"a", "d", "e"}));
    tree.DeleteItem(d);
    EXPECT_EQ(SiblingTexts(tree, first), (Texts{"a", "e"}));
    // Inserted after first ("a"), so the order becomes a, b, e.
    tree.InsertItem("b", parent, first);
    EXPECT_EQ(SiblingTexts(tree, first), (Texts{"a", "b", "e"}));
  }
  EXPECT_EQ(SiblingTexts(tree, tree.GetRootItem()), (Texts{"a", "b", "e", "Frame"}));
  splitter.DestroyWindow();
}

// A file dialog whose Options button is pressed, then a file is chosen.
class COptionsFileDialog : public CFileDialog {
 public:
  // An open dialog; the added flags merge the kOptionsTemplate child dialog, and with it the
  // Options button, into the explorer-style dialog.
  COptionsFileDialog() : CFileDialog(TRUE, ".3ds", nullptr, OFN_FILEMUSTEXIST, "3D (.3ds;.x)|*.3ds;*.x||") {
    m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
    m_ofn.lpTemplateName = kOptionsTemplate;
    m_ofn.lpstrTitle = "Import 3d objects";
  }
  int options = 0;
  CString buttonText;

 protected:
  // Plays the user: notes the button's text, clicks it through WM_COMMAND so the message map
  // reaches OnOptions, picks a path and closes with IDOK. Without the button, options stays 0.
  BOOL OnInitDialog() override {
    CWnd* button = GetDlgItem(kOptionsButton);
    if (button) {
      buttonText = button->GetWindowTextString();
      SendMessage(WM_COMMAND, MAKEWPARAM(kOptionsButton, BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
    }
    SetPathName("/data/models/ship.x");
    EndDialog(IDOK);
    return TRUE;
  }
  void OnOptions() { ++options; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COptionsFileDialog, CFileDialog)
ON_CONTROL(BN_CLICKED, kOptionsButton, OnOptions)
END_MESSAGE_MAP()

TEST(CommonDialogs, TheFileDialogsOptionsButtonReachesItsHandler) {
  // Registered before DoModal, so the dialog finds its template while it runs.
  const CScopedDialog options(kOptionsTemplate,
                              {"", 60, 20, WS_CHILD, "MS Sans Serif", 8,
                               {{WC_BUTTON, "O&ptions...", kOptionsButton, 0, 0, 50, 14, WS_VISIBLE}}});
  COptionsFileDialog dialog;
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_STREQ(dialog.buttonText, "O&ptions...");
  EXPECT_EQ(dialog.options, 1);
  // "/data/models/ship.x" splits into name "ship.x", title "ship", extension "x" without the dot,
  // and folder "/data/models" without a trailing slash.
  EXPECT_STREQ(dialog.GetPathName(), "/data/models/ship.x");
  EXPECT_STREQ(dialog.GetFileName(), "ship.x");
  EXPECT_STREQ(dialog.GetFileTitle(), "ship");
  EXPECT_STREQ(dialog.GetFileExt(), "x");
  EXPECT_STREQ(dialog.GetFolderPath(), "/data/models");
}

// A file dialog shown over a folder: it ends once its list holds every
// entry of the folder and each entry's icon and type have been asked for, as
// its view asks for them, or after a minute without them.
class CListingFileDialog : public CFileDialog {
 public:
  // The folder is kept in a member, so the pointer that lpstrInitialDir holds stays valid while
  // the dialog is open.
  CListingFileDialog(const std::string& folder, int entries)
      : CFileDialog(FALSE, ".x", nullptr, OFN_HIDEREADONLY, "Every file|*||"), m_folder(folder), m_entries(entries) {
    m_ofn.lpstrInitialDir = m_folder.c_str();
  }
  bool listed = false;

 protected:
  // Needs the Qt dialog and its file system model; without them it ends at once and listed stays
  // false.
  BOOL OnInitDialog() override {
    auto* dialog = qobject_cast<QFileDialog*>(GetWidget());
    auto* model = dialog != nullptr ? dialog->findChild<QFileSystemModel*>() : nullptr;
    if (model == nullptr) {
      EndDialog(IDCANCEL);
      return TRUE;
    }
    // Every 10 ms the timer checks the model: with too few rows it waits, ending after 60000 ms;
    // with enough it asks each row for its icon (column 0) and its type text (column 2), then
    // stops, marks listed and closes.
    const QDeadlineTimer deadline(60000);
    QObject::connect(&m_look, &QTimer::timeout, [this, model, deadline] {
      const QModelIndex folder = model->index(QString::fromStdString(m_folder));
      if (model->rowCount(folder) < m_entries) {
        if (deadline.hasExpired()) EndDialog(IDCANCEL);
        return;
      }
      for (int row = 0; row < m_entries; ++row) {
        model->data(model->index(row, 0, folder), Qt::DecorationRole);
        model->data(model->index(row, 2, folder), Qt::DisplayRole);
      }
      m_look.stop();
      listed = true;
      EndDialog(IDCANCEL);
    });
    m_look.start(10);
    return TRUE;
  }

 private:
  std::string m_folder;
  int m_entries;
  QTimer m_look;
};

// The entries of a folder that something opened, as inotify tells them.
class COpenedEntries {
 public:
  // Non-blocking, so Files can drain events without waiting; on failure m_fd is negative and
  // Watching says false.
  explicit COpenedEntries(const std::string& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_fd >= 0) inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~COpenedEntries() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Watching() const { return m_fd >= 0; }
  // The names of the files (not the folder itself) opened or read so far.
  std::set<std::string> Files() {
    // Each event is its header plus len bytes of name. Events about the folder itself have no
    // name, and events flagged IN_ISDIR are skipped. The loop stops when read finds nothing more;
    // names gather across calls.
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    while ((length = read(m_fd, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && (event->mask & IN_ISDIR) == 0) m_files.insert(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return m_files;
  }

 private:
  int m_fd;
  std::set<std::string> m_files;
};

// The dialogs name files from what the folder listing knows: they read no
// file to show it, so that a file whose read does not end (a device, a pipe
// that nobody writes) cannot hold them.
TEST(CommonDialogs, TheFileDialogReadsNoFileOfTheFolderItShows) {
  TempFolder folder;
  for (const char* name : {"notes", "ship.x", "ship.3ds", "readme.txt"})
    std::ofstream(folder.Path(name)) << "xof 0302txt 0032\n";
  // A FIFO with no writer: a read-only open of it waits for one.
  ASSERT_EQ(mkfifo(folder.Path("pipe").c_str(), 0600), 0);
  COpenedEntries opened(folder.Path());
  ASSERT_TRUE(opened.Watching());
  // A dialog that holds on the pipe is let go after a minute, and fails.
  std::mutex lock;
  std::condition_variable ended;
  bool done = false, held = false;
  // If the dialog has not ended within a minute, the watchdog opens the pipe read-write, which
  // gives it a writer so that a waiting open can return, and closes it again.
  std::thread watchdog([&] {
    std::unique_lock guard(lock);
    if (ended.wait_for(guard, std::chrono::minutes(1), [&] { return done; })) return;
    held = true;
    const int writer = open(folder.Path("pipe").c_str(), O_RDWR | O_NONBLOCK);
    if (writer >= 0) close(writer);
  });
  CListingFileDialog dialog(folder.Path(), 4);
  dialog.DoModal();
  {
    // done is set under the lock before the notify, so the watchdog's predicate sees it; held is
    // read only after the join.
    std::lock_guard guard(lock);
    done = true;
  }
  ended.notify_all();
  watchdog.join();
  EXPECT_FALSE(held) << "the dialog held on the pipe";
  EXPECT_TRUE(dialog.listed) << "the dialog did not list the folder";
  // Any file in the folder that the dialog opened or read would appear here.
  EXPECT_EQ(opened.Files(), std::set<std::string>{}) << "the dialog read the folder's files";
}

class CPickingColorDialog : public CColorDialog {
 public:
  // CC_RGBINIT makes RGB(10, 20, 30) the colour that the dialog starts with.
  explicit CPickingColorDialog(int answer) : CColorDialog(RGB(10, 20, 30), CC_RGBINIT), m_answer(answer) {}

 protected:
  // Picks another colour, then closes with the given answer.
  BOOL OnInitDialog() override {
    SetCurrentColor(RGB(200, 100, 50));
    EndDialog(m_answer);
    return TRUE;
  }
  int m_answer;
};

// Cancel leaves GetColor at the starting colour; only OK gives the picked one.
TEST(CommonDialogs, TheColourDialogGivesThePickedColourOnlyOnOk) {
  CPickingColorDialog ok(IDOK);
  ASSERT_EQ(ok.DoModal(), IDOK);
  EXPECT_EQ(ok.GetColor(), RGB(200, 100, 50));
  CPickingColorDialog cancel(IDCANCEL);
  ASSERT_EQ(cancel.DoModal(), IDCANCEL);
  EXPECT_EQ(cancel.GetColor(), RGB(10, 20, 30));
}

}  // namespace
