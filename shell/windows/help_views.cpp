/*
 * Implements the help windows. A help view embeds a browser that reports each shown page to its
 * CHelpDocument, which retitles itself from a table of known pages or the page's own title. The
 * document holds its view, set in OnInitialUpdate and cleared when the browser is destroyed, so
 * Navigate reaches the browser only while both exist. The child frame adds a docked toolbar whose
 * Back and Forward commands the view passes to the browser.
 */
#include "help_views.h"

#include <browser_wnd.h>

#include <algorithm>

#include "main_frame.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CHelpDocument, CDocument)
IMPLEMENT_DYNCREATE(CHelpView2, CView)
IMPLEMENT_DYNCREATE(CHelpViewChildFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CHelpView, CView)

BEGIN_MESSAGE_MAP(CHelpView2, CView)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_COMMAND(ID_HELP_BACK, OnBack)
ON_COMMAND(ID_HELP_FORWARD, OnForward)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CHelpViewChildFrame, CMDIChildWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

namespace {

// The pages that the help commands open, with their windows' titles.
struct SHelpPage {
  LPCSTR page;
  LPCSTR title;
};
// Matched case-insensitively against the page's file name alone.
const SHelpPage kHelpPages[] = {{"QuickStart.htm", "Quick start help"}, {"Tutorial.htm", "Polygon reduction tutorial"}};

// The browser of a help view: it tells the view's document each page shown.
class CHelpBrowserWnd : public CBrowserWnd {
 public:
  explicit CHelpBrowserWnd(CView* view) : m_pView(view) {}
  void OnNavigateComplete2(LPCSTR url) override {
    if (auto* document = DYNAMIC_DOWNCAST(CHelpDocument, m_pView->GetDocument()))
      document->OnPageShown(url, GetLocationName());
  }

 private:
  CView* m_pView;
};

}  // namespace

LPCSTR GetHelpPageTitle(LPCSTR page) {
  for (const SHelpPage& known : kHelpPages) {
    // A null page matches nothing, so the result is NULL.
    if (page != nullptr && CString(page).CompareNoCase(known.page) == 0) return known.title;
  }
  return nullptr;
}

bool CreateViewBrowser(CView* view, CBrowserWnd* browser) {
  // Created at a fixed size, then fitted to the view's client area below.
  if (!browser->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 1024, 768}, view, 0)) {
    // The browser is deleted here on failure, so callers must only drop their pointer.
    delete browser;
    return false;
  }
  RECT client;
  view->GetClientRect(&client);
  browser->OnSize(0, client.right - client.left, client.bottom - client.top);
  return true;
}

void CHelpDocument::Navigate(const char* url) {
  if (m_pHelpView == nullptr || m_pHelpView->GetBrowserWnd() == nullptr) return;
  m_pHelpView->GetBrowserWnd()->Navigate2(url, 0, nullptr, nullptr, nullptr, 0);
}

void CHelpDocument::OnPageShown(const char* url, const char* pageTitle) {
  CString page(url != nullptr ? url : "");
  page = page.Mid(std::max(page.ReverseFind('/'), page.ReverseFind('\\')) + 1);
  LPCSTR title = GetHelpPageTitle(page);
  if (title == nullptr) title = pageTitle;
  // An empty or unchanged title leaves the document's title alone.
  if (title != nullptr && *title != '\0' && GetTitle() != title) SetTitle(title);
}

CHelpView2::~CHelpView2() { DestroyBrowser(); }

BOOL CHelpView2::PreCreateWindow(CREATESTRUCT& create) {
  create.lpszClass = "HelpView2Class";
  return CView::PreCreateWindow(create);
}

void CHelpView2::OnInitialUpdate() {
  CView::OnInitialUpdate();
  if (auto* document = DYNAMIC_DOWNCAST(CHelpDocument, GetDocument())) document->SetHelpView(this);
  // The browser is made once per view, even if OnInitialUpdate runs again.
  if (m_pBrowserWnd != nullptr) return;
  m_pBrowserWnd = new CHelpBrowserWnd(this);
  if (!CreateViewBrowser(this, m_pBrowserWnd)) m_pBrowserWnd = nullptr;
}

void CHelpView2::OnSize(UINT, int cx, int cy) {
  if (m_pBrowserWnd != nullptr) m_pBrowserWnd->OnSize(0, cx, cy);
}

void CHelpView2::OnDestroy() {
  DestroyBrowser();
  CView::OnDestroy();
}

void CHelpView2::DestroyBrowser() {
  if (auto* document = DYNAMIC_DOWNCAST(CHelpDocument, GetDocument())) {
    // Cleared only while the document still points at this view.
    if (document->GetHelpView() == this) document->SetHelpView(nullptr);
  }
  delete m_pBrowserWnd;
  m_pBrowserWnd = nullptr;
  // Both OnDestroy and the destructor come here; the null pointer makes the second call delete
  // nothing.
  m_dwReserved = 0;
}

void CHelpView2::OnBack() {
  if (m_pBrowserWnd != nullptr) m_pBrowserWnd->GoBack();
}

void CHelpView2::OnForward() {
  if (m_pBrowserWnd != nullptr) m_pBrowserWnd->GoForward();
}

CHelpView::~CHelpView() {
  if (CDXMainFrame* frame = GetMainFrame()) frame->SetHelpView(nullptr);
}

BOOL CHelpViewChildFrame::PreCreateWindow(CREATESTRUCT& create) {
  create.lpszClass = "HelpViewChildFrameClass";
  return CMDIChildWnd::PreCreateWindow(create);
}

int CHelpViewChildFrame::OnCreate(LPCREATESTRUCT create) {
  if (CMDIChildWnd::OnCreate(create) == -1) return -1;
  return CreateHelpViewToolbar() ? 0 : -1;
}

bool CHelpViewChildFrame::CreateHelpViewToolbar() {
  if (!m_wndHelpToolBar.CreateEx(this, TBSTYLE_FLAT,
                                 WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                     CBRS_SIZE_DYNAMIC,
                                 RECT{0, 0, 0, 0}, AFX_IDW_TOOLBAR) ||
      !m_wndHelpToolBar.LoadToolBar(IDR_HELP_TOOLBAR)) {
    return false;
  }
  m_wndHelpToolBar.EnableDocking(CBRS_ALIGN_ANY);
  // Docking must be enabled on both the bar and the frame before DockControlBar.
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndHelpToolBar);
  m_wndHelpToolBar.SetWindowText("Help toolbar");
  return true;
}

void CHelpViewChildFrame::OnUpdateFrameTitle(BOOL addToTitle) {
  CMDIChildWnd::OnUpdateFrameTitle(addToTitle);
  // The window shows the document's title alone, which OnPageShown keeps in step with the page.
  if (CDocument* document = GetActiveDocument()) SetWindowText(document->GetTitle());
}
