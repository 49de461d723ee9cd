// The help windows, the about box and the device-creation log window.
#include <about_box.h>
#include <advertising_windows.h>
#include <afxdesktop.h>
#include <appfiles.h>
#include <browser_wnd.h>
#include <device_log_view.h>
#include <document_manager.h>
#include <dxwindoweddevice.h>
#include <gtest/gtest.h>
#include <help_views.h>
#include <main_frame.h>
#include <resource.h>
#include <vorever.h>
#include <vorever_dll.h>

#include <QtCore/QUrl>
#include <QtWidgets/QTextBrowser>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "desktop_test.h"
#include "program_test.h"

namespace {

// Starts the program for each test; the helpers read back the documents that the help template
// holds and the page each one shows.
class HelpAndLogTest : public ProgramTest {
 protected:
  void SetUp() override { StartProgram(); }

  // Walks the help template's document list in its own order, and the tests index the result in
  // the order the commands were given; each entry is cast to CHelpDocument without a check.
  std::vector<CHelpDocument*> HelpDocuments() {
    std::vector<CHelpDocument*> documents;
    CMultiDocTemplate* docTemplate = GetHelpDocTemplate();
    for (POSITION at = docTemplate->GetFirstDocPosition(); at != nullptr;) {
      documents.push_back(static_cast<CHelpDocument*>(docTemplate->GetNextDoc(at)));
    }
    return documents;
  }

  // The part of the browser's location after its last slash, so a location ending in
  // "/help/QuickStart.htm" gives "QuickStart.htm"; with no slash, find_last_of gives npos, npos +
  // 1 wraps to 0, and the whole location comes back.
  static std::string PageOf(CHelpDocument* document) {
    std::string url(document->GetHelpView()->GetBrowserWnd()->GetLocationURL());
    return url.substr(url.find_last_of('/') + 1);
  }

};

// Quick start asked for twice opens a second window instead of bringing the first one back, so
// three commands give three documents.
TEST_F(HelpAndLogTest, EachHelpCommandOpensItsOwnTitledWindowOnItsPage) {
  ASSERT_TRUE(m_frame->TriggerCommand(ID_HELP_QUICK_START));
  ASSERT_TRUE(m_frame->TriggerCommand(ID_HELP_QUICK_START));
  ASSERT_TRUE(m_frame->TriggerCommand(ID_HELP_TUTORIAL));
  std::vector<CHelpDocument*> documents = HelpDocuments();
  ASSERT_EQ(documents.size(), 3u);
  const char* titles[] = {"Quick start help", "Quick start help", "Polygon reduction tutorial"};
  const char* pages[] = {"QuickStart.htm", "QuickStart.htm", "Tutorial.htm"};
  for (size_t i = 0; i < documents.size(); ++i) {
    ASSERT_NE(documents[i]->GetHelpView(), nullptr);
    ASSERT_NE(documents[i]->GetHelpView()->GetBrowserWnd(), nullptr);
    EXPECT_STREQ(documents[i]->GetHelpView()->GetParentFrame()->GetWindowTextString(), titles[i]);
    EXPECT_EQ(PageOf(documents[i]), pages[i]);
  }
  // The frame has its Back/Forward toolbar.
  auto* frame = static_cast<CHelpViewChildFrame*>(documents[0]->GetHelpView()->GetParentFrame());
  // Exactly two items, Back before Forward.
  ASSERT_EQ(frame->GetHelpToolbar()->GetCount(), 2);
  EXPECT_EQ(frame->GetHelpToolbar()->GetItemID(0), static_cast<UINT>(ID_HELP_BACK));
  EXPECT_EQ(frame->GetHelpToolbar()->GetItemID(1), static_cast<UINT>(ID_HELP_FORWARD));
}

TEST_F(HelpAndLogTest, BackAndForwardWalkTheHelpWindowsHistory) {
  ASSERT_TRUE(m_frame->TriggerCommand(ID_HELP_QUICK_START));
  // at() throws instead of reading past the end if the command opened no help document.
  CHelpDocument* document = HelpDocuments().at(0);
  CHelpView2* view = document->GetHelpView();
  // Without history the page stays.
  view->SendMessage(WM_COMMAND, ID_HELP_BACK);
  EXPECT_EQ(PageOf(document), "QuickStart.htm");
  // The window's title follows the page: the quick start's link to the
  // tutorial, then Back and Forward.
  CWnd* frame = view->GetParentFrame();
  auto* browser = qobject_cast<QTextBrowser*>(view->GetBrowserWnd()->GetWidget());
  ASSERT_NE(browser, nullptr);
  // Emitting anchorClicked goes through the view's handling of a clicked link without a real mouse
  // click.
  emit browser->anchorClicked(QUrl("Tutorial.htm"));
  EXPECT_EQ(PageOf(document), "Tutorial.htm");
  EXPECT_STREQ(frame->GetWindowTextString(), "Polygon reduction tutorial");
  view->SendMessage(WM_COMMAND, ID_HELP_BACK);
  EXPECT_EQ(PageOf(document), "QuickStart.htm");
  EXPECT_STREQ(frame->GetWindowTextString(), "Quick start help");
  view->SendMessage(WM_COMMAND, ID_HELP_FORWARD);
  EXPECT_EQ(PageOf(document), "Tutorial.htm");
  EXPECT_STREQ(frame->GetWindowTextString(), "Polygon reduction tutorial");
  // The page follows the window's size.
  view->GetParentFrame()->MoveWindow(0, 0, 500, 400);
  // The resize reaches the browser later, through the event loop, so the check is retried until
  // the browser's client area matches the view's; client.right > 0 keeps a view not yet sized from
  // passing with an equally empty page.
  ASSERT_TRUE(g_testDesktop->WaitFor([&] {
    RECT client, page;
    view->GetClientRect(&client);
    view->GetBrowserWnd()->GetClientRect(&page);
    return client.right > 0 && page.right == client.right && page.bottom == client.bottom;
  }));
}

// The box is made with Create and closed by sending IDOK, so the test never waits in a modal loop.
TEST_F(HelpAndLogTest, TheAboutBoxShowsItsPage) {
  CAboutDlg about;
  ASSERT_TRUE(about.Create(IDD_ABOUTBOX, m_frame));
  EXPECT_STREQ(about.GetWindowTextString(), "About Qorvex Vorever");
  ASSERT_NE(about.GetBrowser(), nullptr);
  std::string url(about.GetBrowser()->GetLocationURL());
  EXPECT_EQ(url.substr(url.find_last_of('/') + 1), "AboutVorever.htm");
  // The page names the program's version.
  auto* page = qobject_cast<QTextBrowser*>(about.GetBrowser()->GetWidget());
  ASSERT_NE(page, nullptr);
  // Looks in the plain text for "Version " followed by the build's version string; on a failure
  // the whole text is printed.
  EXPECT_NE(page->toPlainText().indexOf(QString("Version ") + VOREVER_VERSION), -1)
      << page->toPlainText().toStdString();
  about.SendMessage(WM_COMMAND, IDOK);
  EXPECT_EQ(about.GetResult(), IDOK);
}

TEST_F(HelpAndLogTest, TheDeviceLogWindowShowsTheWholeLogAndClosesOnTheSecondCommand) {
  // The log goes where the program reads it from, and binary mode writes each "\n" as it stands,
  // so the file and the expected text agree byte for byte.
  std::filesystem::path log = std::filesystem::path(static_cast<LPCSTR>(GetDeviceCreationLogPath()));
  std::filesystem::create_directories(log.parent_path());
  std::string content;
  // Forty numbered lines, so the comparison covers the whole text and not just its first line.
  for (int line = 0; line < 40; ++line) content += "Adapter mode " + std::to_string(line) + ": 1024 x 768\n";
  { std::ofstream(log, std::ios::binary) << content; }

  ASSERT_TRUE(m_frame->TriggerCommand(ID_VIEW_DEVICE_CREATION_LOG));
  CDeviceCreationLogView* view = m_frame->GetDeviceCreationLogView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view->GetRichEditCtrl().GetText()), content);
  EXPECT_STREQ(view->GetParentFrame()->GetWindowTextString(), "Device creation log");
  // The menu's check mark is set by the update pass, so that pass runs before the item's state is
  // read.
  m_frame->OnUpdateCmdUI();
  BOOL checked = FALSE;
  ASSERT_TRUE(m_frame->GetMenuItemState(ID_VIEW_DEVICE_CREATION_LOG, nullptr, &checked));
  EXPECT_TRUE(checked);

  // The same command a second time closes the window, after which the frame gives null for the
  // view; the log file is removed afterwards.
  ASSERT_TRUE(m_frame->TriggerCommand(ID_VIEW_DEVICE_CREATION_LOG));
  EXPECT_EQ(m_frame->GetDeviceCreationLogView(), nullptr);
  std::filesystem::remove(log);
}

TEST_F(HelpAndLogTest, AMissingDeviceLogGivesItsMessageAndAnEmptyWindow) {
  std::filesystem::path log = std::filesystem::path(static_cast<LPCSTR>(GetDeviceCreationLogPath()));
  std::filesystem::remove(log);
  // The message-box counter before the command, so a box that the command shows can be told apart
  // from earlier ones.
  DWORD before = GetLastMessageBox().count;
  ASSERT_TRUE(m_frame->TriggerCommand(ID_VIEW_DEVICE_CREATION_LOG));
  MessageBoxRecord box = GetLastMessageBox();
  ASSERT_GT(box.count, before);
  EXPECT_EQ(box.caption, "Opening the device creation log");
  EXPECT_FALSE(box.text.empty());
  ASSERT_NE(m_frame->GetDeviceCreationLogView(), nullptr);
  EXPECT_EQ(m_frame->GetDeviceCreationLogView()->GetRichEditCtrl().GetTextLength(), 0);
}

// A template of its own puts a browser view in a plain MDI child, and a new document comes from
// nullptr; with no advertising to show, the view's location and the last URL it records both name
// the failure page.
TEST_F(HelpAndLogTest, TheBrowserViewShowsThePageForNoAdvertising) {
  CMultiDocTemplate docTemplate(IDR_HELPVIEW, RUNTIME_CLASS(CHelpDocument), RUNTIME_CLASS(CMDIChildWnd),
                                RUNTIME_CLASS(CBrowserView));
  CDocument* document = docTemplate.OpenDocumentFile(nullptr);
  ASSERT_NE(document, nullptr);
  POSITION at = document->GetFirstViewPosition();
  ASSERT_NE(at, nullptr);
  CView* first = document->GetNextView(at);
  auto* view = DYNAMIC_DOWNCAST(CBrowserView, first);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetBrowserWnd(), nullptr);
  std::string url(view->GetBrowserWnd()->GetLocationURL());
  EXPECT_EQ(url.substr(url.find_last_of('/') + 1), "AdvertisingDisplayFailed.htm");
  EXPECT_NE(std::string(view->GetLastURL()).find("AdvertisingDisplayFailed.htm"), std::string::npos);
  // Closes the document and its frame before the local template that made them goes out of scope.
  document->OnCloseDocument();
}

}  // namespace
