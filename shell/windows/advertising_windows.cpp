/*
 * Implements the advertising browser windows. Their pages load in an embedded browser, and once a
 * condition is met each further address is also handed to the desktop's browser through
 * ShellExecute. The dialog bar stretches to the main frame's width whenever it is sized; the view
 * fills itself with its browser and first navigates to the advertising manager's address, or to a
 * local failure page.
 */
#include "advertising_windows.h"

#include <advertising_manager.h>
#include <appfiles.h>
#include <shellapi.h>

#include "help_views.h"
#include "main_frame.h"

IMPLEMENT_DYNCREATE(CBrowserView, CView)

BEGIN_MESSAGE_MAP(CAdvertisingDialogBar, CDialogBar)
ON_WM_SIZE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CBrowserView, CView)
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {
void OpenInDesktopBrowser(LPCSTR url) { ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWMAXIMIZED); }
}  // namespace

BOOL CAdvertisingBrowserWnd::PreCreateWindow(CREATESTRUCT& create) {
  create.lpszClass = "AdvertisingBrowserWndClass";
  return CBrowserWnd::PreCreateWindow(create);
}

void CAdvertisingBrowserWnd::OnBeforeNavigate2(LPCSTR url, BOOL&) {
  // Nothing opens outside until a finished page has been counted, so the first page stays in the
  // window; cancel is never set, so later pages load here too.
  if (m_dwCompleted != 0) OpenInDesktopBrowser(url);
}

void CAdvertisingBrowserWnd::OnNavigateComplete2(LPCSTR) {
  // Finished pages are counted only while SetCounting(true) is in effect.
  if (m_nCounting != 0) ++m_dwCompleted;
}

CAdvertisingDialogBar::~CAdvertisingDialogBar() { delete m_pBrowserWnd; }

BOOL CAdvertisingDialogBar::PreCreateWindow(CREATESTRUCT& create) {
  create.lpszClass = "AdvertisingDialogBarClass";
  return CDialogBar::PreCreateWindow(create);
}

// The bar is as wide as the main frame's client area; it stays where it is
// and keeps its height.
void CAdvertisingDialogBar::OnSize(UINT type, int cx, int cy) {
  CDialogBar::OnSize(type, cx, cy);
  CDXMainFrame* frame = GetMainFrame();
  if (frame == nullptr) return;
  RECT client;
  frame->GetClientRect(&client);
  RECT own;
  GetWindowRect(&own);
  const int width = client.right - client.left;
  // MoveWindow below sends WM_SIZE again; the width then matches and this return ends the
  // recursion.
  if (own.right - own.left == width) return;
  POINT corner{own.left, own.top};
  // GetWindowRect gives screen coordinates, while MoveWindow takes the parent's client
  // coordinates.
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&corner);
  MoveWindow(corner.x, corner.y, width, own.bottom - own.top);
}

void CBrowserViewWnd::OnBeforeNavigate2(LPCSTR url, BOOL&) { m_pView->OnBeforeNavigate2(url); }

CBrowserView::~CBrowserView() {
  delete m_pBrowserWnd;
  m_pBrowserWnd = nullptr;
  m_strLastURL.Empty();
}

void CBrowserView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  if (m_pBrowserWnd == nullptr) {
    m_pBrowserWnd = new CBrowserViewWnd(this);
    if (!CreateViewBrowser(this, m_pBrowserWnd)) {
      // CreateViewBrowser has already deleted the window on failure.
      m_pBrowserWnd = nullptr;
      return;
    }
  }
  CString address;
  CAdvertisingManager manager;
  if (!manager.GetAdvertisingURL(address)) {
    try {
      address = GetHtmlPathName("AdvertisingDisplayFailed.htm");
    } catch (const char*) {
      return;
    }
  }
  m_pBrowserWnd->Navigate2(address, 0, nullptr, nullptr, nullptr, 0);
}

void CBrowserView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) {
  // Set on any activation call, even a deactivating one, and never cleared.
  m_bActivated = 1;
  CView::OnActivateView(activate, activateView, deactiveView);
}

void CBrowserView::OnBeforeNavigate2(LPCSTR url) {
  m_strLastURL = url;
  if (m_bActivated) OpenInDesktopBrowser(url);
}

void CBrowserView::OnSize(UINT, int cx, int cy) {
  if (m_pBrowserWnd != nullptr) m_pBrowserWnd->OnSize(0, cx, cy);
}
