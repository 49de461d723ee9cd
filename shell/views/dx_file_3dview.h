// CDXFile3DView: a 3D view of a document. It shows the document's world
// through its own camera, whose render surface is a swap chain of the one
// device presented into the view's window. Its status decides what it paints:
// the scene, or a message through the window's device context.
#pragma once

#include <afxwin.h>
#include <d3dx8.h>

class CCameraFrame;
class CDXDoc;
class CDXWRenderSurface;
struct IDirect3DDevice8;
struct IDirect3DSwapChain8;

class CDXFile3DView : public CView {
  DECLARE_DYNCREATE(CDXFile3DView)

 public:
  enum EViewStatus : int {
    eViewNotInitialized = 0,
    eViewFrameFailed = 1,
    eViewReady = 2,
    eViewInitializationFailed = 3,
    eViewResizeFailed = 4,
  };

  CDXFile3DView();
  ~CDXFile3DView() override;

  BOOL DestroyWindow() override;
  BOOL PreCreateWindow(CREATESTRUCT& create) override;
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;

  CDXDoc* GetDocument() const;

  // Set-up of a new view: its camera, the front preset, the view list.
  bool Initialize();
  void InitializeViewNotReady();

  // One frame of the view, and the repaint from the last image.
  bool RenderSurface(bool bTryLock);
  bool RefreshSurface(bool bTryLock);
  bool RefreshDXview(bool bTryLock);
  // The render step of the document's walk over its views; always true.
  bool Render(bool bTryLock);
  bool Is3DViewVisible(bool bTryLock);

  bool BeginScene(bool bTryLock);
  // Ends the scene and presents it; false when either fails.
  bool EndScene(IDirect3DDevice8* device, bool bTryLock);
  HRESULT DrawView(IDirect3DDevice8* device, bool bTryLock);
  HRESULT AnimateSceneObjects(IDirect3DDevice8* device);

  // The left mouse button, forwarded to the document's picking.
  void PressLeftButtonDown(bool bTryLock);
  void ReleaseLeftMouseButton(bool bTryLock);
  bool IsLeftButtonHeld() const { return m_bLeftButtonDown; }

  // The view presets; each frames the whole world.
  void ViewFrontView();
  void ViewBackView();
  void ViewSideViewPlusX();
  void ViewSideViewMinusX();
  void ViewTopView();
  void ViewBottomView();
  void View3dView();
  void SetViewMode(UINT mode, D3DXVECTOR3* position, D3DXVECTOR3* direction, D3DXVECTOR3* up, bool bTryLock);
  void SetViewMode(UINT mode) { m_nViewMode = mode; }
  UINT GetViewMode() const { return m_nViewMode; }

  void SetCameraMovingMode(UINT mode);
  UINT GetCameraMovingMode() const { return m_nCameraMovingMode; }
  void SetCameraShrinkFactor(float factor);
  float GetCameraShrinkFactor();
  CDXWRenderSurface* GetdxwRenderSurface();
  // The check and enabled state of a preset's menu item or button.
  void UpdateViewAnyView(CCmdUI* cmdUI);

  // A new window size rebuilds the render surface; a new position moves it.
  void Resize();
  void Move();
  void DestroyObjects();

  // GDI painting of a message centred in the view.
  void DrawCenteredText(CDC* dc, UINT stringId);
  void DrawCenteredText(CDC* dc, const char* text);

  // Accessors.
  HWND GetHwndRenderWindow() const { return m_hRenderWindow; }
  CCameraFrame* GetCamera() const { return m_pCamera; }
  bool CameraIsCreated() const { return m_bCameraCreated; }
  void SetPause(bool pause) { m_bPaused = pause; }
  bool IsPaused() const { return m_bPaused; }
  EViewStatus GetViewStatus() const { return m_eViewStatus; }
  bool ViewIsReady() const { return m_eViewStatus == eViewReady; }
  bool IsParentFrameCreated() const { return m_bParentFrameCreated; }
  void SetParentFrameCreationStatus(bool created) { m_bParentFrameCreated = created; }
  CFrameWnd* Get3DViewParentFrame() const { return m_pParentFrame; }
  void Set3DViewParentFrame(CFrameWnd* frame) { m_pParentFrame = frame; }
  bool IsInViewList() const { return m_bInViewList; }
  void SetFlagInViewList(bool listed) { m_bInViewList = listed; }
  UINT GetShadingMode() const { return m_nShadingMode; }
  UINT GetFillingMode() const { return m_nFillingMode; }
  // A camera that view-all placed is placed again for the view's size
  // before the next frame.
  void ReframeCamera() { m_bReframe = true; }
  // Pictures presented into the window so far.
  unsigned GetPresentedFrames() const { return m_nPresented; }
  // The last frame rate measured, frames per second.
  float GetFrameRate() const { return m_fFrameRate; }
  // Milliseconds that the last frame drawn took, from its start to its
  // picture in the window.
  DWORD GetLastFrameDuration() const { return m_dwLastFrameDuration; }

  // Whether the view has something new to draw: always, unless the main
  // frame draws on demand; then when the view has no picture of its present
  // size, input or a message arrived since its last picture (the desktop's
  // activity count), its camera moves or is being dragged, or an animation
  // set of the world plays.
  bool NeedsFrame();
  // Whether the render step draws a frame: the view is ready, shows, and
  // has something new to draw.
  bool FrameDue();
  // The frame rate: 0 at the first call, then measured over more than
  // 500 ms of drawing: a frame drawn after a pause (the view drew nothing
  // in the frame loop's pass before) counts the time it took itself, at
  // least a period of the loop, not the pause, and gives the rate at once;
  // drawing on demand, the first frame does so too.
  float CalculateFrameRate();
  // The frame rate's text, at kFrameRateAt from the top left corner.
  static constexpr float kFrameRateAt = 5.0f;
  bool OutputFrameRate(float rate);
  bool OutputMasterCameraIndicator();
  bool DisplayViewAllFrameMetrics(bool bTryLock);
  // Where the lines of the view-all metrics, of those sizes, stand in a view
  // width wide whose frame rate's text has the size frameRate: right-aligned
  // from the top, or below the frame rate when the widest would reach it; a
  // line wider than the view starts at its left edge.
  struct STextAt {
    float x, y;
  };
  static void PlaceMetricsLines(LONG width, const SIZE* sizes, int count, SIZE frameRate, STextAt* places);
  // Whether the "MASTER" mark belongs on this view: the active one of a
  // splitter frame that shows two or four views.
  bool IsMasterView() const;

 protected:
  void ClearContent();

  void OnSize(UINT type, int cx, int cy);
  void OnSetFocus(CWnd* old);
  void OnKillFocus(CWnd* next);
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnShadingFlat() { m_nShadingMode = 1; }
  void OnShadingGouraud() { m_nShadingMode = 2; }
  void OnFillingPoint() { m_nFillingMode = 1; }
  void OnFillingWireframe() { m_nFillingMode = 2; }
  void OnFillingSolid() { m_nFillingMode = 3; }
  void OnUpdateShadingFlat(CCmdUI* cmdUI) { cmdUI->SetCheck(m_nShadingMode == 1); }
  void OnUpdateShadingGouraud(CCmdUI* cmdUI) { cmdUI->SetCheck(m_nShadingMode == 2); }
  void OnUpdateFillingPoint(CCmdUI* cmdUI) { cmdUI->SetCheck(m_nFillingMode == 1); }
  void OnUpdateFillingWireframe(CCmdUI* cmdUI) { cmdUI->SetCheck(m_nFillingMode == 2); }
  void OnUpdateFillingSolid(CCmdUI* cmdUI) { cmdUI->SetCheck(m_nFillingMode == 3); }
  void OnOptionsCollisionDetection();
  void OnUpdateOptionsCollisionDetection(CCmdUI* cmdUI);

  DECLARE_MESSAGE_MAP()

 private:
  // Paints the view through its device context: what OnDraw would paint on
  // an invalidated window.
  void PaintByGdi();
  // Whether the parent frame is up and the client area shows.
  bool IsShowing();
  DWORD OverlayColour() const;
  // Lets the camera's current swap chain present into the window.
  void ConnectSwapChain(IDirect3DSwapChain8* swapChain);
  // Ends the scene and presents the camera's swap chain into the window (a
  // drawn frame and a repaint alike); a lost device is flagged. Throws a
  // message string when the scene cannot end or the picture cannot be
  // presented, the lock's message when the camera is busy.
  void PresentScene(IDirect3DDevice8* device, bool bTryLock);
  bool ActiveJob() const;
  // Makes the camera's surface anew at the window's size. Throws the lock's
  // message when the camera is busy: the resize then stays due, and the
  // view's next frame makes it.
  void ResizeSurface();

  HWND m_hRenderWindow;
  UINT m_nShadingMode;
  UINT m_nFillingMode;
  bool m_bLeftButtonDown;
  CCameraFrame* m_pCamera;
  bool m_bCameraCreated;
  DWORD m_dwLastFrameRateTime;
  DWORD m_dwFrames;
  float m_fFrameRate;
  // The size of the frame rate's text as last drawn.
  SIZE m_FrameRateExtent;
  bool m_bPaused;
  UINT m_nViewMode;
  EViewStatus m_eViewStatus;
  bool m_bParentFrameCreated;
  CFrameWnd* m_pParentFrame;
  bool m_bInViewList;
  UINT m_nCameraMovingMode;
  // Whether the surface holds a drawn image to repaint from.
  bool m_bHasImage;
  IDirect3DSwapChain8* m_pConnectedSwapChain;
  unsigned m_nPresented;
  // The surface changed size since the last frame: a camera that view-all
  // placed is placed again for the new size before the next frame (once no
  // job of the document runs).
  bool m_bReframe;
  // The window changed size while the camera was busy: the surface still
  // has its old size.
  bool m_bResizeDue;
  // When the frame being drawn began, and when the last one was presented.
  DWORD m_dwFrameStart;
  DWORD m_dwLastFrameTime;
  // The frame loop's pass of the last frame drawn.
  unsigned m_nLastFramePass;
  // The desktop's activity count when the last picture was drawn.
  DWORD m_dwDrawnActivity;
  DWORD m_dwLastFrameDuration;
};
