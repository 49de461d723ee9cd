/*
 * Each view owns a camera taken from the document's camera manager and draws the document's scene
 * into its window through the global windowed Direct3D 8 device. Initialize creates the camera,
 * sets the front view and lists the view with its document, and DestroyObjects undoes all of that.
 * A frame goes Render, then FrameDue and NeedsFrame, then RenderSurface. RenderSurface runs
 * BeginScene, draws the scene or a job's text, keeps a copy of the back buffer, writes the overlay
 * texts, and ends in EndScene and PresentScene, whose swap chain hands its pictures to
 * AfxShowPicture. RefreshSurface repaints from the kept copy with fresh texts, while m_eViewStatus
 * gates every path and any failed status falls back to GDI text in OnDraw. Errors travel as thrown
 * C strings, and a "cannot lock" message marks a busy scene rather than a failed view.
 */
#include "dx_file_3dview.h"

#include <algorithm>
#include <cstring>

#include <appoptions.h>
#include <camera_manager.h>
#include <cameraframe.h>
#include <afxdesktop.h>
#include <d3d8.h>
#include <d3d8present.h>
#include <dx_thread.h>
#include <dxwindoweddevice.h>
#include <dxwrendersurface.h>
#include <input_manager.h>
#include <mmsystem.h>
#include <threads_manager.h>
#include <tracelog.h>

#include "dx_doc.h"
#include "dx_file_tree_view.h"
#include "dx_splitter_frame.h"
#include "main_frame.h"
#include "resource.h"

// Lets a document template create the view at run time and lets DYNAMIC_DOWNCAST check its class.
IMPLEMENT_DYNCREATE(CDXFile3DView, CView)

BEGIN_MESSAGE_MAP(CDXFile3DView, CView)
ON_COMMAND(ID_SHADING_FLAT, OnShadingFlat)
ON_UPDATE_COMMAND_UI(ID_SHADING_FLAT, OnUpdateShadingFlat)
ON_COMMAND(ID_SHADING_GOURAUD, OnShadingGouraud)
ON_UPDATE_COMMAND_UI(ID_SHADING_GOURAUD, OnUpdateShadingGouraud)
ON_COMMAND(ID_FILLING_POINT, OnFillingPoint)
ON_UPDATE_COMMAND_UI(ID_FILLING_POINT, OnUpdateFillingPoint)
ON_COMMAND(ID_FILLING_WIREFRAME, OnFillingWireframe)
ON_UPDATE_COMMAND_UI(ID_FILLING_WIREFRAME, OnUpdateFillingWireframe)
ON_COMMAND(ID_FILLING_SOLID, OnFillingSolid)
ON_UPDATE_COMMAND_UI(ID_FILLING_SOLID, OnUpdateFillingSolid)
ON_WM_SIZE()
ON_COMMAND(ID_OPTIONS_COLLISION_DETECTION, OnOptionsCollisionDetection)
ON_UPDATE_COMMAND_UI(ID_OPTIONS_COLLISION_DETECTION, OnUpdateOptionsCollisionDetection)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

// PresentScene compares Present's result with this value and, when it matches, sets the device's
// lost flag, so later frames and OnDraw go to the lost-device paths.
constexpr HRESULT kDeviceLost = static_cast<HRESULT>(0x88760868u);

// Maps a 0 to 1 colour channel onto 0 to 255 by truncation: 1.0 gives 255 and 0.5 gives 127.
BYTE ToByte(float value) { return static_cast<BYTE>(static_cast<int>(value * 255.0f)); }

// A busy scene lock met on the main thread: the object is left out of this
// frame, which is not a failure of the view.
bool IsBusyLockMessage(const char* message) {
  // Matches either capitalisation anywhere in the message; a NULL message counts as not busy.
  return message != NULL && (std::strstr(message, "cannot lock") != NULL || std::strstr(message, "Cannot lock") != NULL);
}

}  // namespace

// ClearContent does not touch m_nPresented, so the count of shown pictures runs on across
// re-initialisations.
CDXFile3DView::CDXFile3DView() : m_nPresented(0) { ClearContent(); }

CDXFile3DView::~CDXFile3DView() { DestroyObjects(); }

// Puts every field back to its unset state and the status to eViewNotInitialized. Both the
// constructor and DestroyObjects use it, so a field added to the class belongs here as well.
void CDXFile3DView::ClearContent() {
  m_hRenderWindow = NULL;
  m_nShadingMode = 2;
  m_nFillingMode = 3;
  m_bLeftButtonDown = false;
  m_pCamera = NULL;
  m_bCameraCreated = false;
  m_dwLastFrameRateTime = 0;
  m_dwFrames = 0;
  m_fFrameRate = 0.0f;
  m_FrameRateExtent = SIZE{0, 0};
  m_bPaused = false;
  m_nViewMode = 0;
  m_eViewStatus = eViewNotInitialized;
  m_bParentFrameCreated = false;
  m_pParentFrame = NULL;
  m_bInViewList = false;
  m_nCameraMovingMode = 0;
  m_bHasImage = false;
  m_pConnectedSwapChain = NULL;
  m_bReframe = false;
  m_bResizeDue = false;
  m_dwFrameStart = 0;
  m_dwLastFrameTime = 0;
  m_nLastFramePass = 0;
  m_dwDrawnActivity = 0;
  m_dwLastFrameDuration = 0;
}

// DYNAMIC_DOWNCAST yields NULL when there is no document or it is not a CDXDoc, which is why
// several callers test the result.
CDXDoc* CDXFile3DView::GetDocument() const { return DYNAMIC_DOWNCAST(CDXDoc, m_pDocument); }

BOOL CDXFile3DView::PreCreateWindow(CREATESTRUCT& create) {
  // The framework registers the class at the window's creation.
  create.lpszClass = "3DViewClass";
  return CView::PreCreateWindow(create);
}

// The view leaves its document's view list only when it was listed, so a view whose set-up failed
// is never removed twice.
BOOL CDXFile3DView::DestroyWindow() {
  if (CDXDoc* document = GetDocument()) {
    if (m_bInViewList) document->RemoveView(this);
  }
  return CView::DestroyWindow();
}

// All of the view's set-up happens in Initialize, which also runs the base class's initial update.
void CDXFile3DView::OnInitialUpdate() { Initialize(); }

// Only the base class's update: no camera, no list entry, and the status stays as it is.
void CDXFile3DView::InitializeViewNotReady() { CView::OnInitialUpdate(); }

void CDXFile3DView::DestroyObjects() {
  // The destructor runs it: nothing is thrown out of it, whatever a job
  // holds meanwhile (the camera manager leaves a camera that the world
  // keeps back to a later pass of the frame loop).
  try {
    // What is held over the view counts as let go when its camera goes.
    if (CDXMainFrame* main = GetMainFrame()) main->ForgetInputView(this);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  } catch (CException* exception) {
    exception->Delete();
  }
  // DestroyWindow may already have removed the view, and the m_bInViewList test keeps a second
  // removal from happening.
  CDXDoc* document = GetDocument();
  if (document != NULL && m_bInViewList) document->RemoveView(this);
  if (m_pCamera != NULL) {
    // The camera's swap chain may outlive the view until the world lets
    // the camera go: it no longer shows its pictures here.
    if (m_pConnectedSwapChain != NULL) D3D8SetPresentSink(m_pConnectedSwapChain, D3D8PresentSink());
    // The document forgets the camera before the manager releases it, so the document keeps no
    // pointer to a camera that has gone.
    if (document != NULL) document->ForgetCamera(m_pCamera);
    if (document != NULL && document->GetCameraManager() != NULL) {
      document->GetCameraManager()->ReleaseCamera(m_pCamera, true);
    }
    m_pCamera = NULL;
  }
  // The parent frame survives the reset so that a new Initialize after a failure still knows the
  // frame that holds the view.
  CFrameWnd* parent = m_pParentFrame;
  bool parentCreated = m_bParentFrameCreated;
  ClearContent();
  // The frame that holds the view stays the same across a new set-up.
  m_pParentFrame = parent;
  m_bParentFrameCreated = parentCreated;
}

// The order matters: old objects go first, then the camera is created, the front view set and the
// view listed, and the ready status comes last. A throw at any step tears down again and sets
// eViewInitializationFailed, which Resize answers by calling Initialize again.
bool CDXFile3DView::Initialize() {
  CView::OnInitialUpdate();
  DestroyObjects();
  // Without a ready device it returns early, leaving the status at eViewNotInitialized from
  // DestroyObjects rather than at the failed status.
  if (g_pWindowedDevice == NULL || !g_pWindowedDevice->IsReady()) return false;
  try {
    CDXDoc* document = GetDocument();
    if (document == NULL || document->GetCameraManager() == NULL) throw "Error: No document for the view.";
    m_hRenderWindow = m_hWnd;
    if (!document->GetCameraManager()->CreateDefaultCamera(m_pCamera, m_hRenderWindow, true)) {
      throw "Error: CCameraManager::CreateDefaultCamera() failed in CDXFile3DView::Initialize().";
    }
    m_bCameraCreated = true;
    D3DXVECTOR3 position(0, 0, 0), direction(0, 0, 1), up(0, 1, 0);
    // Position at the origin, looking along +z with +y up: the same pose that ViewFrontView gives.
    SetViewMode(ID_VIEW_FRONT_VIEW, &position, &direction, &up, true);
    CFrameWnd* parent = GetParentFrame();
    if (parent != NULL) parent->SetWindowText(document->GetTitle() + " (3D View)");
    if (CDXFileTreeView* tree = document->GetTreeView()) tree->RefreshTree();
    else DEBUG_TRACE("\nInfo: No tree view to refresh for this document.");
    m_pParentFrame = parent;
    document->AddView(this);
    SetCameraMovingMode(ID_CAMERA_FORWARD_BACKWARD_MODE);
    m_eViewStatus = eViewReady;
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    DestroyObjects();
    m_eViewStatus = eViewInitializationFailed;
    return false;
  }
  return true;
}

// True when this document's threads manager runs a thread; another document's job does not count
// here.
bool CDXFile3DView::ActiveJob() const {
  CDXDoc* document = GetDocument();
  return document != NULL && document->GetThreadsManager()->ActiveThread();
}

// The option colour is stored red, green, blue, alpha, and the alpha at index 3 becomes the first
// ARGB byte.
DWORD CDXFile3DView::OverlayColour() const {
  const float* colour = g_appOptions.overlayColor;
  return D3DCOLOR_ARGB(ToByte(colour[3]), ToByte(colour[0]), ToByte(colour[1]), ToByte(colour[2]));
}

// NULL and the chain already connected are skipped, so the sink is set once per chain.
// ResizeSurface forgets the chain, so the new chain is connected at its first present, and each
// picture then goes to AfxShowPicture and is counted.
void CDXFile3DView::ConnectSwapChain(IDirect3DSwapChain8* swapChain) {
  if (swapChain == NULL || swapChain == m_pConnectedSwapChain) return;
  D3D8SetPresentSink(swapChain, [this](const D3D8Image& image) {
    AfxShowPicture(this, image.Rgba, image.Width, image.Height, image.Pitch);
    ++m_nPresented;
  });
  m_pConnectedSwapChain = swapChain;
}

// A view with no frame, a minimised frame or a client area of zero width or height shows nothing,
// so no frame is drawn for it.
bool CDXFile3DView::IsShowing() {
  if (m_pParentFrame == NULL || m_pParentFrame->IsIconic()) return false;
  RECT client;
  GetClientRect(&client);
  if (client.right <= client.left || client.bottom <= client.top) return false;
  // A window without a widget (no desktop) counts as visible.
  return GetWidget() == NULL || IsWindowVisible();
}

// The flag is not used here; an MFC exception thrown while checking counts as not visible.
bool CDXFile3DView::Is3DViewVisible(bool) {
  try {
    return m_eViewStatus == eViewReady && IsShowing();
  } catch (CException* exception) {
    exception->Delete();
    return false;
  }
}

// A resize that threw before it finished leaves m_bResizeDue set, so each call tries it again
// before drawing. The result is always true.
bool CDXFile3DView::Render(bool bTryLock) {
  if (m_bResizeDue && m_eViewStatus == eViewReady && m_pCamera != NULL) {
    try {
      ResizeSurface();
    } catch (const char* message) {
      DEBUG_TRACE("%s", message);
    }
  }
  if (FrameDue()) RenderSurface(bTryLock);
  return true;
}

bool CDXFile3DView::FrameDue() { return m_eViewStatus == eViewReady && IsShowing() && NeedsFrame(); }

// When the main frame does not draw on demand every call asks for a frame. Otherwise a frame is
// due for a missing image, a pending reframe or resize, a drag, new activity since the last drawn
// frame, a moving or rotating camera, or a playing animation set.
bool CDXFile3DView::NeedsFrame() {
  CDXMainFrame* main = GetMainFrame();
  if (main == NULL || !main->DrawsOnDemand()) return true;
  if (!m_bHasImage || m_bReframe || m_bResizeDue || m_bLeftButtonDown || m_dwDrawnActivity != AfxGetActivityCount()) {
    return true;
  }
  if (m_pCamera != NULL && m_pCamera->GetMovingObject() != NULL) {
    CMovingObject* motion = m_pCamera->GetMovingObject();
    if (motion->IsMoving() != eNotMoving || motion->IsRotating() != eNotRotating) return true;
  }
  CDXDoc* document = GetDocument();
  return document != NULL && document->GetWorldDataList()->AnimationSetPlaying(true);
}

// Repaints from the kept picture instead of drawing the scene again.
bool CDXFile3DView::RefreshDXview(bool bTryLock) {
  if (Is3DViewVisible(bTryLock)) RefreshSurface(bTryLock);
  return true;
}

// Draws OnDraw's output straight into a client DC, outside WM_PAINT, and does nothing before the
// window exists.
void CDXFile3DView::PaintByGdi() {
  if (GetSafeHwnd() == NULL) return;
  CClientDC dc(this);
  OnDraw(&dc);
}

// A paused view does nothing. A failed status or a missing or lost device paints the GDI message,
// and a status that is neither failed nor ready draws nothing.
bool CDXFile3DView::RenderSurface(bool bTryLock) {
  if (m_bPaused) return true;
  if (m_eViewStatus == eViewFrameFailed || m_eViewStatus == eViewInitializationFailed ||
      m_eViewStatus == eViewResizeFailed || g_pWindowedDevice == NULL || g_pWindowedDevice->DeviceIsLost()) {
    PaintByGdi();
    return true;
  }
  if (m_eViewStatus != eViewReady) return true;
  IDirect3DDevice8* device = g_pWindowedDevice->GetD3DDevice();
  m_dwFrameStart = timeGetTime();
  // What arrives while the frame is drawn asks for the next one.
  const DWORD activity = AfxGetActivityCount();
  bool begun = false;
  bool result = true;
  bool busy = false;
  try {
    const bool jobActive = ActiveJob();
    // While a job runs the reframe waits, because m_bReframe stays set until a frame without a job
    // runs it.
    if (!jobActive && m_bReframe) {
      m_pCamera->ReframeAfterResize(bTryLock);
      m_bReframe = false;
    }
    if (!jobActive && FAILED(AnimateSceneObjects(device))) throw "\nInfo: CDXFile3DView::AnimateSceneObjects() failed.";
    if (!BeginScene(bTryLock)) throw "\nInfo: CDXFile3DView::BeginScene( bTryLock ) failed.";
    begun = true;
    // During a job the scene is not drawn; the active thread's type is written in the overlay
    // colour instead.
    if (jobActive) {
      RECT client;
      GetClientRect(&client);
      const float* colour = g_appOptions.overlayColor;
      CString type = GetDocument()->GetThreadsManager()->GetActiveThreadType();
      g_pWindowedDevice->RenderText(type, client, colour[0], colour[1], colour[2], 150);
    } else {
      DrawView(device, bTryLock);
    }
    // The picture is kept without its texts, so that a frame that cannot draw
    // repaints it and writes the texts of that moment over it.
    if (m_hRenderWindow != NULL) {
      m_pCamera->CopyBackBuffer(bTryLock);
      m_bHasImage = true;
    }
    // The frame rate is written before the metrics because OutputFrameRate stores the text extent
    // that PlaceMetricsLines needs for this frame.
    if (!OutputFrameRate(CalculateFrameRate())) throw "\nInfo: CDXFile3DView::OutputFrameRate() failed.";
    if (!OutputMasterCameraIndicator()) throw "\nInfo: CDXFile3DView::OutputMasterCameraIndicator() failed.";
    if (!jobActive && !DisplayViewAllFrameMetrics(bTryLock)) {
      throw "\nInfo: CDXFile3DView::DisplayViewAllFrameMetrics() failed.";
    }
    // Cleared before EndScene because PresentScene ends the scene itself, so the handler below
    // never ends it a second time.
    begun = false;
    result = EndScene(device, bTryLock);
    if (result) {
      // The activity count is taken only when the picture is presented, so after a failed frame
      // NeedsFrame still asks for another.
      m_dwDrawnActivity = activity;
      m_dwLastFrameDuration = timeGetTime() - m_dwFrameStart;
    }
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    result = false;
    // A failure of EndScene returns false without reaching this handler, so it leaves the status
    // unchanged.
    busy = IsBusyLockMessage(message);
    // A busy lock is no failure of the view: the frame repaints from the
    // last image and the next frame tries again.
    if (!busy) m_eViewStatus = eViewFrameFailed;
    if (begun && FAILED(device->EndScene())) DEBUG_TRACE("\nError: Could not end the scene.");
  }
  // After a busy frame the last kept picture is shown again with the texts of this moment.
  if (busy) RefreshSurface(bTryLock);
  return result;
}

bool CDXFile3DView::BeginScene(bool bTryLock) {
  try {
    // Clearing draws into the camera's surface, so the camera's surface is set first.
    if (m_pCamera == NULL || FAILED(m_pCamera->SetDeviceRenderSurface(bTryLock))) throw "\nSetDeviceRenderSurface() failed.";
    IDirect3DDevice8* device = g_pWindowedDevice->GetD3DDevice();
    const D3DCOLORVALUE& back = GetDocument()->GetConfig()->cvBackground;
    const D3DCOLOR colour = D3DCOLOR_ARGB(ToByte(back.a), ToByte(back.r), ToByte(back.g), ToByte(back.b));
    RECT client;
    if (m_hRenderWindow != NULL) GetClientRect(&client);
    // The rectangle is passed only with a render window; otherwise Clear gets a count of 0 and
    // NULL and clears the whole viewport.
    const D3DRECT rect{client.left, client.top, client.right, client.bottom};
    if (FAILED(device->Clear(m_hRenderWindow != NULL ? 1 : 0, m_hRenderWindow != NULL ? &rect : NULL,
                             D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0))) {
      throw "\nError: Could not clear the viewport of the D3D device.";
    }
    bool lightsOff = true;
    // Every index in g_lightIndices is turned off even after one fails, and a single failure then
    // aborts the scene; the document then turns on only its own lights.
    for (POSITION at = g_lightIndices.GetStartPosition(); at != NULL;) {
      DWORD index = 0;
      WORD value = 0;
      g_lightIndices.GetNextAssoc(at, index, value);
      if (FAILED(device->LightEnable(index, FALSE))) lightsOff = false;
    }
    if (!lightsOff) throw "\nError: DisableAllLights() failed.";
    if (!GetDocument()->EnableDocumentLights(device)) throw "\nError: EnableDocumentLights() failed.";
    GetDocument()->SetDeviceFillingShading(device);
    if (FAILED(device->BeginScene())) throw "\nError: Could not begin the scene.";
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    // The caller tells a busy lock from a failure.
    if (IsBusyLockMessage(message)) throw;
    return false;
  } catch (CException* exception) {
    DEBUG_TRACE("\nCException() raised.");
    exception->Delete();
    return false;
  }
  return true;
}

// The scene is always ended; without a render window nothing is presented. A missing swap chain
// counts as a failed present, and a lost device is flagged before the throw.
void CDXFile3DView::PresentScene(IDirect3DDevice8* device, bool bTryLock) {
  if (FAILED(device->EndScene())) throw "\nError: Could not end the scene.";
  if (m_hRenderWindow == NULL) return;
  IDirect3DSwapChain8* swapChain = m_pCamera->GetSwapChain(bTryLock);
  ConnectSwapChain(swapChain);
  RECT client;
  GetClientRect(&client);
  HRESULT hr = swapChain != NULL ? swapChain->Present(&client, &client, NULL, NULL) : E_FAIL;
  if (hr == kDeviceLost) g_pWindowedDevice->SetLostDeviceFlag();
  if (FAILED(hr)) throw "\nError: Present() failed.";
}

// Turns PresentScene's throw into a false result, so a failed present does not mark the frame
// failed.
bool CDXFile3DView::EndScene(IDirect3DDevice8* device, bool bTryLock) {
  try {
    PresentScene(device, bTryLock);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  return true;
}

// Unlike RenderSurface, this path does not check for a lost device. It needs a kept picture, puts
// it back with RestoreBackBuffer and writes fresh texts over it.
bool CDXFile3DView::RefreshSurface(bool bTryLock) {
  if (m_bPaused) return true;
  if (m_eViewStatus == eViewFrameFailed || m_eViewStatus == eViewInitializationFailed ||
      m_eViewStatus == eViewResizeFailed) {
    PaintByGdi();
    return true;
  }
  if (m_eViewStatus != eViewReady) return true;
  // Nothing drawn yet: nothing to repaint.
  if (!m_bHasImage) return true;
  IDirect3DDevice8* device = g_pWindowedDevice->GetD3DDevice();
  m_dwFrameStart = timeGetTime();
  bool begun = false;
  try {
    if (FAILED(m_pCamera->SetDeviceRenderSurface(bTryLock))) throw "\nSetDeviceRenderSurface() failed.";
    if (FAILED(device->BeginScene())) throw "\nError: Could not begin the scene.";
    begun = true;
    m_pCamera->RestoreBackBuffer(bTryLock);
    if (!OutputFrameRate(CalculateFrameRate())) throw "\nInfo: CDXFile3DView::OutputFrameRate() failed.";
    if (!OutputMasterCameraIndicator()) throw "\nInfo: CDXFile3DView::OutputMasterCameraIndicator() failed.";
    // As in a drawn frame, a job's text goes without the metrics.
    if (!ActiveJob() && !DisplayViewAllFrameMetrics(bTryLock)) {
      throw "\nInfo: CDXFile3DView::DisplayViewAllFrameMetrics() failed.";
    }
    // Cleared before PresentScene because PresentScene ends the scene itself.
    begun = false;
    PresentScene(device, bTryLock);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    if (begun && FAILED(device->EndScene())) DEBUG_TRACE("\nError: Could not end the scene.");
    // A camera still busy: the last picture stays on the window.
    if (!IsBusyLockMessage(message)) m_eViewStatus = eViewFrameFailed;
    return false;
  }
  return true;
}

// The camera draws the document's scene; the device argument is not used.
HRESULT CDXFile3DView::DrawView(IDirect3DDevice8*, bool bTryLock) {
  HRESULT hr = m_pCamera->Render(GetDocument(), bTryLock);
  if (FAILED(hr)) DEBUG_TRACE("\nError: m_pCamera->Render() failed.");
  return hr;
}

// While the left button is held, each frame passes the cursor in client coordinates to the
// document as a drag step. A busy lock is rethrown, and any other error becomes E_FAIL.
HRESULT CDXFile3DView::AnimateSceneObjects(IDirect3DDevice8*) {
  try {
    m_pCamera->Animate(true);
    if (m_bLeftButtonDown) {
      POINT point{0, 0};
      GetCursorPos(&point);
      ScreenToClient(&point);
      GetDocument()->DragLeftButtonTL(&point, m_pCamera);
    }
  } catch (const char* message) {
    // The caller tells a busy lock from a failure.
    if (IsBusyLockMessage(message)) throw;
    return E_FAIL;
  } catch (CException* exception) {
    exception->Delete();
    return E_FAIL;
  }
  return S_OK;
}

// The rate is frames over elapsed time, refreshed every 500 ms, for example 30 frames in 510 ms
// give 58.8 fps. A frame that did not follow the previous loop pass marks a pause, and the start
// moves forward by the idle time. With a start of 1000, a last frame at 1100, now 3100 and own 20,
// the start moves to 2980, so 4 frames over 120 ms give 33.3 fps.
float CDXFile3DView::CalculateFrameRate() {
  const DWORD now = timeGetTime();
  CDXMainFrame* main = GetMainFrame();
  const unsigned pass = main != NULL ? main->GetFrameLoopPass() : 0;
  const bool afterPause = main != NULL && pass != m_nLastFramePass + 1;
  m_nLastFramePass = pass;
  // What this frame took to draw, at least a period of the frame loop.
  const DWORD own = std::max<DWORD>(now - m_dwFrameStart, CDXMainFrame::kFramePeriodMs);
  // The first call only starts the clocks. Drawing on demand it shows 1000 over its own time, so
  // 25 ms shows 40.0 fps, and otherwise it shows 0 until the first refresh.
  if (m_dwLastFrameRateTime == 0) {
    m_dwLastFrameRateTime = now;
    m_dwLastFrameTime = now;
    // Drawing on demand, a view of a still scene may draw this one frame:
    // it shows the rate of its own drawing at once.
    if (main != NULL && main->DrawsOnDemand()) m_fFrameRate = 1000.0f / static_cast<float>(own);
    return m_fFrameRate;
  }
  ++m_dwFrames;
  if (afterPause) {
    // The pause is no drawing time: the measurement leaves it out.
    const DWORD pause = now - m_dwLastFrameTime;
    if (pause > own) m_dwLastFrameRateTime += pause - own;
  }
  m_dwLastFrameTime = now;
  const DWORD elapsed = now - m_dwLastFrameRateTime;
  if (elapsed > 500 || (afterPause && elapsed > 0)) {
    m_fFrameRate = static_cast<float>(m_dwFrames) * 1000.0f / static_cast<float>(elapsed);
    m_dwLastFrameRateTime = now;
    m_dwFrames = 0;
  }
  return m_fFrameRate;
}

// The text is written at kFrameRateAt on both axes, and its extent is kept in m_FrameRateExtent
// for the metrics lines of the same frame.
bool CDXFile3DView::OutputFrameRate(float rate) {
  CString text;
  text.Format("%4.1f fps", rate);
  if (FAILED(g_pWindowedDevice->GetTextExtent(text, &m_FrameRateExtent))) {
    DEBUG_TRACE("\nError: GetTextExtent() failed ().");
    return false;
  }
  if (FAILED(g_pWindowedDevice->OutputText(kFrameRateAt, kFrameRateAt, OverlayColour(), text, 0))) {
    DEBUG_TRACE("\nError: OutputText() failed ().");
    return false;
  }
  return true;
}

// Only the active view of a two- or four-view splitter frame is the master; a single view never
// is.
bool CDXFile3DView::IsMasterView() const {
  auto* frame = DYNAMIC_DOWNCAST(CDXSplitterFrame, m_pParentFrame);
  if (frame == NULL) return false;
  const CDXSplitterFrame::E3DViewType type = frame->GetViewType();
  return (type == CDXSplitterFrame::eTwoViews || type == CDXSplitterFrame::eFourViews) &&
         frame->GetActive3DView() == this;
}

bool CDXFile3DView::OutputMasterCameraIndicator() {
  if (!IsMasterView()) return true;
  const char* text = "MASTER";
  SIZE size{0, 0};
  if (FAILED(g_pWindowedDevice->GetTextExtent(text, &size))) {
    DEBUG_TRACE("\nError: GetTextExtent() failed ().");
    return false;
  }
  RECT client;
  GetClientRect(&client);
  // The margin is a tenth of the text's size: a 60 by 13 text in a 400 by 300 client lands at x
  // 334 and y 286.
  const float x = static_cast<float>(client.right - size.cx - size.cx / 10);
  const float y = static_cast<float>(client.bottom - size.cy - size.cy / 10);
  if (FAILED(g_pWindowedDevice->OutputText(x, y, OverlayColour(), text, 0))) {
    DEBUG_TRACE("\nError: OutputText() failed ().");
    return false;
  }
  return true;
}

// Each line starts below the previous one by that line's height plus a tenth of its own height.
// With all four 14 high, the y values are 1.4, 16.8, 32.2 and 47.6. Each x is width minus line
// width minus 2, so a 150-wide line in a 400-wide view starts at 248, and a line wider than the
// view starts at 2.
void CDXFile3DView::PlaceMetricsLines(LONG width, const SIZE* sizes, int count, SIZE frameRate, STextAt* places) {
  LONG widest = 0;
  for (int at = 0; at < count; ++at) widest = std::max(widest, sizes[at].cx);
  // The lines stand right-aligned at the top, unless the widest would reach
  // the frame rate's text (a narrow view): then they start below it. A line
  // wider than the view starts at its left edge.
  const float gap = static_cast<float>(frameRate.cy) / 2.0f;
  const bool belowFrameRate =
      static_cast<float>(width - widest) - 2.0f < kFrameRateAt + static_cast<float>(frameRate.cx) + gap;
  float y = belowFrameRate ? kFrameRateAt + static_cast<float>(frameRate.cy) : 0.0f;
  for (int at = 0; at < count; ++at) {
    y += (at == 0 ? 0.0f : static_cast<float>(sizes[at - 1].cy)) + static_cast<float>(sizes[at].cy) / 10.0f;
    places[at] = STextAt{std::max(2.0f, static_cast<float>(width - sizes[at].cx) - 2.0f), y};
  }
}

// No metrics from the camera is no error: nothing is written and the result is true. Any extent or
// output failure returns false, which ends the frame as failed.
bool CDXFile3DView::DisplayViewAllFrameMetrics(bool bTryLock) {
  CString lines[4];
  if (!m_pCamera->GetViewAllFrameMetrics(lines[0], lines[1], lines[2], lines[3], bTryLock)) return true;
  RECT client;
  GetClientRect(&client);
  SIZE sizes[4];
  for (int at = 0; at < 4; ++at) {
    sizes[at] = SIZE{0, 0};
    if (FAILED(g_pWindowedDevice->GetTextExtent(lines[at], &sizes[at]))) {
      DEBUG_TRACE("\nError: GetTextExtent() failed ().");
      return false;
    }
  }
  STextAt places[4];
  PlaceMetricsLines(client.right, sizes, 4, m_FrameRateExtent, places);
  for (int at = 0; at < 4; ++at) {
    const float x = places[at].x, y = places[at].y;
    if (FAILED(g_pWindowedDevice->OutputText(x, y, OverlayColour(), lines[at], 0))) {
      DEBUG_TRACE("\nError: OutputText() failed ().");
      return false;
    }
  }
  return true;
}

// A lost device shows its message first. Each failed status shows its own string, and a status
// that is neither failed nor ready shows nothing. A ready view with no job anywhere draws the
// scene, while a job in this document shows its thread type and a job in another shows a fixed
// message. A throw while asking about jobs counts as no job.
void CDXFile3DView::OnDraw(CDC* dc) {
  if (dc == NULL) return;
  if (g_pWindowedDevice != NULL && g_pWindowedDevice->DeviceIsLost()) {
    DrawCenteredText(dc, IDS_DEVICE_LOST);
    return;
  }
  switch (m_eViewStatus) {
    case eViewFrameFailed:
      DrawCenteredText(dc, IDS_VIEW_FRAME_FAILED);
      return;
    case eViewResizeFailed:
      DrawCenteredText(dc, IDS_VIEW_RESIZE_FAILED);
      return;
    case eViewInitializationFailed:
      DrawCenteredText(dc, IDS_VIEW_INITIALIZATION_FAILED);
      return;
    case eViewReady:
      break;
    default:
      return;
  }
  CDXMainFrame* main = GetMainFrame();
  bool anyJob = false;
  try {
    anyJob = main != NULL && main->ActiveThread(true);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
  // No job anywhere: the scene itself.
  if (!anyJob) {
    RenderSurface(true);
    return;
  }
  if (ActiveJob()) DrawCenteredText(dc, GetDocument()->GetThreadsManager()->GetActiveThreadType());
  else DrawCenteredText(dc, "Other document processing a 3D object");
}

// Loads the registered string of the id and draws it like any other text.
void CDXFile3DView::DrawCenteredText(CDC* dc, UINT stringId) {
  CString text;
  text.LoadString(stringId);
  DrawCenteredText(dc, text);
}

// Fills the client with the document's background, or black without a document, and centres the
// text's baseline in the middle of the client.
void CDXFile3DView::DrawCenteredText(CDC* dc, const char* text) {
  RECT client;
  GetClientRect(&client);
  COLORREF background = RGB(0, 0, 0);
  if (CDXDoc* document = GetDocument()) {
    const D3DCOLORVALUE& back = document->GetConfig()->cvBackground;
    background = RGB(ToByte(back.r), ToByte(back.g), ToByte(back.b));
  }
  dc->FillSolidRect(&client, background);
  dc->SetTextAlign(TA_CENTER | TA_BASELINE);
  const float* colour = g_appOptions.overlayColor;
  dc->SetTextColor(RGB(ToByte(colour[0]), ToByte(colour[1]), ToByte(colour[2])));
  dc->SetBkMode(TRANSPARENT);
  dc->TextOut(client.right / 2, client.bottom / 2, text);
}

// The mode is stored even without a camera, so the view commands' check marks follow it. The
// look-at point is position plus direction, and the camera then reframes the whole scene.
void CDXFile3DView::SetViewMode(UINT mode, D3DXVECTOR3* position, D3DXVECTOR3* direction, D3DXVECTOR3* up,
                                bool bTryLock) {
  m_nViewMode = mode;
  if (m_pCamera == NULL) return;
  try {
    D3DXVECTOR3 lookAt = *position + *direction;
    m_pCamera->SetTransformMatrix(position, &lookAt, up, true, bTryLock);
    m_pCamera->ViewAllFrame2(NULL, bTryLock);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  } catch (CException* exception) {
    exception->Delete();
  }
}

namespace {

void Preset(CDXFile3DView* view, UINT mode, D3DXVECTOR3 direction, D3DXVECTOR3 up) {
  D3DXVECTOR3 position(0, 0, 0);
  view->SetViewMode(mode, &position, &direction, &up, true);
}

}  // namespace

// Every preset puts the camera at the origin and differs only in the direction and the up vector.
void CDXFile3DView::ViewFrontView() { Preset(this, ID_VIEW_FRONT_VIEW, {0, 0, 1}, {0, 1, 0}); }
void CDXFile3DView::ViewBackView() { Preset(this, ID_VIEW_BACK_VIEW, {0, 0, -1}, {0, 1, 0}); }
void CDXFile3DView::ViewSideViewPlusX() { Preset(this, ID_VIEW_SIDE_VIEW_PLUS_X, {1, 0, 0}, {0, 1, 0}); }
void CDXFile3DView::ViewSideViewMinusX() { Preset(this, ID_VIEW_SIDE_VIEW_MINUS_X, {-1, 0, 0}, {0, 1, 0}); }
// The top view looks down along -y with +z up, and the bottom view looks up along +y with -z up,
// so the up vector is never parallel to the direction.
void CDXFile3DView::ViewTopView() { Preset(this, ID_VIEW_TOP_VIEW, {0, -1, 0}, {0, 0, 1}); }
void CDXFile3DView::ViewBottomView() { Preset(this, ID_VIEW_BOTTOM_VIEW, {0, 1, 0}, {0, 0, -1}); }
void CDXFile3DView::View3dView() { Preset(this, ID_VIEW_3D_VIEW, {-1, 0, 1}, {0, 1, 0}); }

// The id is stored even without a camera; the up/down id selects moving mode 1 and any other id
// mode 0.
void CDXFile3DView::SetCameraMovingMode(UINT mode) {
  m_nCameraMovingMode = mode;
  if (m_pCamera == NULL) return;
  try {
    m_pCamera->SetCameraMovingMode(mode == ID_CAMERA_UP_DOWN_MODE ? static_cast<CMovingObject::EMovingMode>(1)
                                                              : static_cast<CMovingObject::EMovingMode>(0),
                                   true);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
}

void CDXFile3DView::SetCameraShrinkFactor(float factor) {
  if (m_pCamera == NULL) return;
  try {
    m_pCamera->SetCameraShrinkFactor(factor, true);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
}

// Without a camera the factor reads as 1.0.
float CDXFile3DView::GetCameraShrinkFactor() { return m_pCamera != NULL ? m_pCamera->GetCameraShrinkFactor() : 1.0f; }

CDXWRenderSurface* CDXFile3DView::GetdxwRenderSurface() {
  if (m_pCamera == NULL) return NULL;
  try {
    return m_pCamera->GetRenderSurface(true);
  } catch (const char*) {
    return NULL;
  }
}

// The item is checked when its id is the stored view mode. It is disabled after a failed set-up,
// frame or resize, or while the device is not ready.
void CDXFile3DView::UpdateViewAnyView(CCmdUI* cmdUI) {
  cmdUI->SetCheck(m_nViewMode == cmdUI->m_nID);
  const bool usable = m_eViewStatus != eViewFrameFailed && m_eViewStatus != eViewInitializationFailed &&
                      m_eViewStatus != eViewResizeFailed;
  cmdUI->Enable(usable && g_pWindowedDevice != NULL && g_pWindowedDevice->IsReady());
}

void CDXFile3DView::PressLeftButtonDown(bool bTryLock) {
  if (!ViewIsReady()) return;
  try {
    POINT point{0, 0};
    GetCursorPos(&point);
    ScreenToClient(&point);
    // The document's result sets the drag flag, and that flag drives AnimateSceneObjects' drag
    // steps and keeps NeedsFrame asking for frames.
    m_bLeftButtonDown = GetDocument()->PressLeftButtonDownTL(&point, m_pCamera, bTryLock);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
}

void CDXFile3DView::ReleaseLeftMouseButton(bool bTryLock) {
  if (!ViewIsReady()) return;
  // Cleared before anything can throw, so a failed release still ends the drag.
  m_bLeftButtonDown = false;
  try {
    POINT point{0, 0};
    GetCursorPos(&point);
    ScreenToClient(&point);
    if (bTryLock) GetDocument()->ReleaseLeftButtonRTL(&point, m_pCamera, true);
    else m_pCamera->ReleaseLeftButton(&point, false);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
}

void CDXFile3DView::OnOptionsCollisionDetection() {
  if (m_pCamera != NULL) m_pCamera->SetCollisionDetection(!m_pCamera->CollisionDetectionActivated());
}

void CDXFile3DView::OnUpdateOptionsCollisionDetection(CCmdUI* cmdUI) {
  cmdUI->SetCheck(m_pCamera != NULL && m_pCamera->CollisionDetectionActivated());
}

// The new size is not used; Resize reads the client area itself.
void CDXFile3DView::OnSize(UINT, int, int) { Resize(); }

// A failed set-up is retried. Otherwise the surface is made anew while the view is off its
// document's list, and GDI paints the window when the view is not ready, the device is lost, or
// any document runs a job.
void CDXFile3DView::Resize() {
  try {
    if (m_eViewStatus == eViewInitializationFailed) {
      Initialize();
    } else if (m_pCamera != NULL) {
      // Off the document's views while its surface is made anew, and back
      // among them however that ends (a busy camera throws). A view not yet
      // listed (still being set up) is listed by its set-up.
      struct SListedAgain {
        CDXDoc* document;
        CDXFile3DView* view;
        bool listed;
        ~SListedAgain() {
          if (listed) document->AddView(view);
        }
      } again{GetDocument(), this, GetDocument()->RemoveView(this)};
      ResizeSurface();
    }
    CDXMainFrame* main = GetMainFrame();
    bool anyJob = false;
    try {
      anyJob = main != NULL && main->ActiveThread(true);
    } catch (const char*) {
    }
    if (m_eViewStatus != eViewReady || (g_pWindowedDevice != NULL && g_pWindowedDevice->DeviceIsLost()) || anyJob) {
      PaintByGdi();
    }
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  } catch (CException* exception) {
    exception->Delete();
  }
}

// m_bResizeDue stays set when ResizeRenderSurface throws, so Render tries again and NeedsFrame
// keeps asking for frames. Only a successful resize asks for a reframe.
void CDXFile3DView::ResizeSurface() {
  m_bResizeDue = true;
  const bool resized = m_pCamera->ResizeRenderSurface(true);
  m_bResizeDue = false;
  m_eViewStatus = resized ? eViewReady : eViewResizeFailed;
  // The new surface holds no picture yet, and its swap chain is new.
  m_bHasImage = false;
  m_pConnectedSwapChain = NULL;
  m_bReframe = resized;
}

void CDXFile3DView::Move() {
  if (m_pCamera == NULL) return;
  try {
    // Moves the camera's render surface; a failure is only traced.
    m_pCamera->MoveRenderSurface(true);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
}

void CDXFile3DView::OnSetFocus(CWnd*) {
  // Input devices are acquired only when the input manager is ready.
  if (g_pInputManager != NULL && g_pInputManager->IsReady()) g_pInputManager->AcquireDevices();
}

void CDXFile3DView::OnKillFocus(CWnd*) {
  if (g_pInputManager == NULL || !g_pInputManager->IsReady()) return;
  // The main frame resets the input devices' states held for this view, so keys or buttons held
  // when the focus left do not carry on.
  if (CDXMainFrame* main = GetMainFrame()) main->ResetInputDevicesStates(this);
}
