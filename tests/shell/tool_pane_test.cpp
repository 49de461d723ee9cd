// The document frame's tool pane: its width from the tool it shows, the
// tools' set-up, the scene tree under the cursor, the methods form that
// follows the tool commands' updates, and the lights form that stands there.
#include <afxcmn.h>
#include <afxdesktop.h>
#include <afxext.h>
#include <configfile.h>
#include <d3dx8.h>
#include <dx_doc.h>
#include <dx_file_3dview.h>
#include <dx_file_tree_view.h>
#include <dx_splitter_frame.h>
#include <frame.h>
#include <gtest/gtest.h>
#include <lights_form_view.h>
#include <lightsmanager.h>
#include <main_frame.h>
#include <materialpresets.h>
#include <reduction_methods_form.h>
#include <resource.h>
#include <tool_pane_view.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtWidgets/QTreeWidget>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "desktop_test.h"
#include "program_test.h"

namespace {

// A tool's view that sets up as the framework does.
class CPlainToolView : public CView {
  DECLARE_DYNCREATE(CPlainToolView)
};
IMPLEMENT_DYNCREATE(CPlainToolView, CView)

// A tool's view whose set-up fails.
class CFailingToolView : public CView, public IToolPaneView {
  DECLARE_DYNCREATE(CFailingToolView)

 public:
  bool Initialize() override { return false; }
};
IMPLEMENT_DYNCREATE(CFailingToolView, CView)

class ToolPaneTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartProgram();
    m_frame->MoveWindow(0, 0, 1400, 900);
  }
  CDXSplitterFrame* OpenDocument() { return OpenLargeDocument(m_document); }
  // Selects a new frame named name below the world's content, as a job does,
  // and lets the frame loop carry the selection out.
  CFrame* SelectNewFrame(const char* name) {
    CFrame* made = nullptr;
    std::thread job([&] {
      D3DXMATRIX identity;
      D3DXMatrixIdentity(&identity);
      made = new CFrame;
      made->Initialize(&identity, const_cast<char*>(name), CFrame::ePlainFrame, false);
      m_document->GetWorldContentFrame()->AddChildObject(eOwnedChild, made, false);
      m_document->SetSelectedFrameL(made);
    });
    job.join();
    CDXFileTreeView* tree = m_document->GetTreeView();
    EXPECT_TRUE(g_testDesktop->WaitFor([&] {
      m_document->OnSetSelectedFrameRTLIL();
      return tree != nullptr && tree->GetFrameDisplayed() == made;
    }));
    return made;
  }
  static int ClientWidth(CWnd* window) {
    RECT client;
    window->GetClientRect(&client);
    return client.right - client.left;
  }
  static int ClientHeight(CWnd* window) {
    RECT client;
    window->GetClientRect(&client);
    return client.bottom - client.top;
  }
  static int ToolPaneWidth(CDXSplitterFrame* frame) {
    int current = 0, minimum = 0;
    frame->GetLeftRightSplitter()->GetColumnInfo(0, current, minimum);
    return current;
  }
  // The tool pane's width that the tree's widest item asks for.
  static int TreeWidth(CDXSplitterFrame* frame, CDXFileTreeView* tree) {
    const int width = ClientWidth(frame);
    const float ratio = std::min(static_cast<float>(tree->GetLargestItemWidth()) / static_cast<float>(width),
                                 CDXSplitterFrame::kMostSceneTreeShare);
    return static_cast<int>(static_cast<float>(width) * ratio);
  }

  CDXDoc* m_document = nullptr;
};

TEST_F(ToolPaneTest, TheToolPaneIsAsWideAsTheTreesWidestItemAndFollowsItWhenTheTreeIsRebuilt) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CDXFileTreeView* tree = m_document->GetTreeView();
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(frame->GetToolPaneView(), CDXSplitterFrame::eToolSceneTree);
  const UINT alone = tree->GetLargestItemWidth();
  ASSERT_GT(alone, 0u);
  frame->ResizePanesShowAll();
  EXPECT_NEAR(frame->ComputeToolPaneWidthRatio(), static_cast<float>(alone) / ClientWidth(frame), 1e-6);
  EXPECT_NEAR(ToolPaneWidth(frame), TreeWidth(frame, tree), 4);

  // A frame with a long name: the rebuilt tree is wider, and so is the pane.
  SelectNewFrame("A frame whose name is long enough to widen the scene tree");
  EXPECT_GT(tree->GetLargestItemWidth(), alone);
  EXPECT_NEAR(ToolPaneWidth(frame), TreeWidth(frame, tree), 4);

  // One wider than the frame (a texture's whole path, say) takes half of it:
  // the 3D view keeps the other half.
  SelectNewFrame(std::string(400, 'W').c_str());
  EXPECT_GT(tree->GetLargestItemWidth(), static_cast<UINT>(ClientWidth(frame)));
  EXPECT_FLOAT_EQ(frame->ComputeToolPaneWidthRatio(), CDXSplitterFrame::kMostSceneTreeShare);
  EXPECT_NEAR(ToolPaneWidth(frame), ClientWidth(frame) / 2, 4);
  int view = 0, minimum = 0;
  frame->GetLeftRightSplitter()->GetColumnInfo(1, view, minimum);
  EXPECT_GT(view, ClientWidth(frame) / 2 - 10);
}

TEST_F(ToolPaneTest, TheTreeShowsEveryItemOpenAndItsWidthIsThatOfItsWidestItemWhereverItHangs) {
  ASSERT_NE(OpenDocument(), nullptr);
  CDXFileTreeView* tree = m_document->GetTreeView();
  ASSERT_NE(tree, nullptr);
  // A frame of frames that hold a frame each; the widest item is deep in
  // the middle, below one of them.
  constexpr int kFrames = 300;
  const std::string wide(120, 'W');
  auto add = [](CFrame* parent, const std::string& name) {
    auto* frame = new CFrame;
    frame->Initialize(nullptr, const_cast<char*>(name.c_str()), CFrame::ePlainFrame, false);
    parent->AddChildObject(eOwnedChild, frame, false);
    return frame;
  };
  CFrame* top = nullptr;
  std::thread job([&] {
    top = new CFrame;
    top->Initialize(nullptr, const_cast<char*>("Frames"), CFrame::ePlainFrame, false);
    for (int made = 0; made < kFrames; ++made) {
      CFrame* part = add(add(top, "Frame" + std::to_string(made)), "Part" + std::to_string(made));
      if (made == kFrames / 2) add(part, wide);
    }
    m_document->GetWorldContentFrame()->AddChildObject(eOwnedChild, top, false);
    m_document->SetSelectedFrameL(top);
  });
  job.join();
  ASSERT_TRUE(g_testDesktop->WaitFor([&] {
    m_document->OnSetSelectedFrameRTLIL();
    return tree->GetFrameDisplayed() == top;
  }));

  CTreeCtrl& control = tree->GetTreeCtrl();
  // Every frame has its item, every item that has items below it is open,
  // and each item's label is measured at its depth: the widest one, three
  // levels down, sets the width.
  std::set<std::string> frames;
  HTREEITEM widest = nullptr;
  UINT widestLevel = 0;
  std::function<void(HTREEITEM, UINT)> visit = [&](HTREEITEM item, UINT level) {
    for (; item != nullptr; item = control.GetNextSiblingItem(item)) {
      if (control.GetChildItem(item) != nullptr) {
        EXPECT_TRUE(reinterpret_cast<QTreeWidgetItem*>(item)->isExpanded());
      }
      const CString label = control.GetItemText(item);
      const std::string text(static_cast<LPCSTR>(label));
      // "Frame : NAME " (the handles' frames have names of their own)
      std::istringstream words(text);
      std::string kind, colon, name;
      if (words >> kind >> colon >> name && kind == "Frame" && name.rfind("Handle") == std::string::npos)
        frames.insert(name);
      if (text.find(wide) != std::string::npos) {
        widest = item;
        widestLevel = level;
      }
      visit(control.GetChildItem(item), level + 1);
    }
  };
  visit(control.GetRootItem(), 0);
  EXPECT_EQ(frames.size(), 2u * kFrames + 1u);
  EXPECT_EQ(frames.count("Frame0") + frames.count("Part" + std::to_string(kFrames - 1)), 2u);
  ASSERT_NE(widest, nullptr);
  EXPECT_EQ(widestLevel, 3u);
  RECT text{0, 0, 0, 0};
  ASSERT_TRUE(control.GetItemRect(widest, &text, TRUE));
  EXPECT_EQ(tree->GetLargestItemWidth(), static_cast<UINT>(text.right - text.left) + 3 * control.GetIndent() + 40);
}

TEST_F(ToolPaneTest, AToolWhoseViewCannotBeSetUpLeavesItsCreatorFalse) {
  using Frame = CDXSplitterFrame;
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CRuntimeClass* saved[Frame::eToolReduction + 1][3];
  for (int kind = Frame::eToolSceneTree; kind <= Frame::eToolReduction; ++kind) {
    for (int at = 0; at < 3; ++at) saved[kind][at] = Frame::GetToolPaneViewClass(static_cast<Frame::EToolPaneView>(kind), at);
  }
  CRuntimeClass* failing = RUNTIME_CLASS(CFailingToolView);
  CRuntimeClass* plain = RUNTIME_CLASS(CPlainToolView);

  // One view: the pane is left empty.
  Frame::SetToolPaneViewClasses(Frame::eToolSceneTree, failing);
  Frame::SetToolPaneViewClasses(Frame::eToolLightsForm, failing);
  EXPECT_FALSE(frame->CreateTreeView());
  EXPECT_EQ(frame->GetToolPaneView(), Frame::eToolNone);
  EXPECT_EQ(frame->GetToolPaneViewWindow(), nullptr);
  EXPECT_FALSE(frame->CreateLightsFormView());
  EXPECT_EQ(frame->GetToolPaneView(), Frame::eToolNone);

  // Rows: the tool stands with the rows that were made.
  struct SRows {
    Frame::EToolPaneView kind;
    bool (Frame::*create)();
  };
  for (const SRows& rows : {SRows{Frame::eToolTasks, &Frame::CreateThreadViews},
                            SRows{Frame::eToolReduction, &Frame::CreateReductionOptionsViews}}) {
    SCOPED_TRACE(rows.kind);
    Frame::SetToolPaneViewClasses(rows.kind, failing, plain, plain);
    EXPECT_FALSE((frame->*rows.create)());
    EXPECT_EQ(frame->GetToolPaneView(), rows.kind);
    EXPECT_NE(frame->GetToolPaneSplitter(), nullptr);
  }
  // The reduction tool's lower forms.
  Frame::SetToolPaneViewClasses(Frame::eToolReduction, plain, failing, failing);
  EXPECT_TRUE(frame->CreateReductionOptionsViews());
  EXPECT_FALSE(frame->CreatePMeshOptionsFormView());
  EXPECT_FALSE(frame->CreateCMeshOptionsFormView());
  Frame::SetToolPaneViewClasses(Frame::eToolReduction, plain, plain, plain);
  EXPECT_TRUE(frame->CreatePMeshOptionsFormView());

  for (int kind = Frame::eToolSceneTree; kind <= Frame::eToolReduction; ++kind) {
    Frame::SetToolPaneViewClasses(static_cast<Frame::EToolPaneView>(kind), saved[kind][0], saved[kind][1],
                                  saved[kind][2]);
  }
  frame->DestroyToolPaneView();
}

TEST_F(ToolPaneTest, TheToolCommandsUpdateMakesTheMethodsFormsChosenMeshTheDocumentsOwn) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  frame->DisplayReductionManager();
  CReductionMethodsFormView* form = m_document->GetReductionMethodsFormView();
  ASSERT_NE(form, nullptr);
  // An entry of the list stands for a progressive mesh; only its address is
  // used here.
  static int standIn = 0;
  auto* pmesh = reinterpret_cast<CDXPMesh*>(&standIn);
  CComboBox& list = form->GetPMeshCombo();
  const int entry = list.AddString("Mesh stand-in");
  ASSERT_GE(entry, 0);
  list.SetItemData(entry, reinterpret_cast<DWORD_PTR>(pmesh));
  list.SetCurSel(entry);
  EXPECT_EQ(m_document->GetSelectedPMesh(), nullptr);

  frame->OnUpdateCmdUI();
  EXPECT_EQ(form->GetShownPMesh(), pmesh);
  EXPECT_EQ(m_document->GetSelectedPMesh(), pmesh);

  list.SetCurSel(-1);
  frame->OnUpdateCmdUI();
  EXPECT_EQ(form->GetShownPMesh(), nullptr);
  EXPECT_EQ(m_document->GetSelectedPMesh(), nullptr);
}

TEST_F(ToolPaneTest, TheThreadFormTakesItsTemplatesShareOfTheTasksPane) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  RECT form{};
  ASSERT_TRUE(frame->ComputeDialogResourceClientRect(IDD_THREAD_FORM, form));
  const RECT wanted = AfxMapDialogRect(*AfxFindDialog(IDD_THREAD_FORM), 0, 0, 187, 80);
  EXPECT_EQ(form.right - form.left, wanted.right);
  EXPECT_EQ(form.bottom - form.top, wanted.bottom);

  frame->DisplayWorldThreadsManager();
  ASSERT_EQ(frame->GetToolPaneView(), CDXSplitterFrame::eToolTasks);
  // The shares, multiplied back by the client's size as the panes are laid
  // out, give the form's whole height, and a column as wide as the form with
  // a vertical scroll bar beside it: no pixel is lost to the truncation.
  const int height = ClientHeight(frame), width = ClientWidth(frame);
  EXPECT_EQ(static_cast<int>(height * frame->ComputeThreadFormHightRatio()), wanted.bottom);
  EXPECT_EQ(static_cast<int>(width * frame->ComputeToolPaneWidthRatio()),
            wanted.right + GetSystemMetrics(SM_CXVSCROLL));
}

// The tasks tool shows its three rows from the first time it opens, whatever
// the size of the window: the thread form, then the list of jobs with most
// of what the form leaves, then the trace.
TEST_F(ToolPaneTest, TheTasksToolShowsItsListOfJobsFromTheFirstTimeItOpensAtEverySize) {
  const AfxDialogTemplate* dialog = AfxFindDialog(IDD_THREAD_FORM);
  ASSERT_NE(dialog, nullptr);
  const RECT template_ = AfxMapDialogRect(*dialog, 0, 0, dialog->cx, dialog->cy);
  for (const SIZE& size : {SIZE{1400, 900}, SIZE{1024, 768}, SIZE{800, 600}}) {
    SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
    m_frame->MoveWindow(0, 0, size.cx, size.cy);
    CDXSplitterFrame* frame = OpenDocument();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->TriggerCommand(ID_TOOLS_TASKS_VIEWER));
    ASSERT_EQ(frame->GetToolPaneView(), CDXSplitterFrame::eToolTasks);
    CAfxDesktop::SettleLayouts();
    CSplitterWnd* rows = frame->GetToolPaneSplitter();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->GetPane(1, 0), m_document->GetThreadsListView());
    const int pane = ClientHeight(rows), form = ClientHeight(rows->GetPane(0, 0)),
              list = ClientHeight(rows->GetPane(1, 0)), trace = ClientHeight(rows->GetPane(2, 0));
    SCOPED_TRACE(testing::Message() << "the form " << form << ", the list " << list << ", the trace " << trace);
    EXPECT_GT(form, 0);
    EXPECT_LE(form, template_.bottom - template_.top);
    EXPECT_GT(list, trace);
    EXPECT_GE(list, (pane - form) / 2);
  }
}

// The reduction tools put into the tool pane of a document window that is
// shown already (a .3ds file's import does so as it starts) are laid out
// whole once the pending layouts are settled: the pane's splitter of forms,
// empty when first laid out, capped the height of the splitter that holds it
// and the 3D view until a second round of layout requests.
TEST_F(ToolPaneTest, ReductionToolsPutInAShownWindowAreLaidOutWholeOnceTheLayoutsSettle) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->GetWidget()->isVisible());
  frame->DisplayReductionManager();
  ASSERT_EQ(frame->GetToolPaneView(), CDXSplitterFrame::eToolReduction);
  CAfxDesktop::SettleLayouts();
  CDXFile3DView* view = frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  const int height = ClientHeight(frame);
  EXPECT_GT(ClientHeight(view), height * 3 / 4) << "the frame's client is " << height << " pixels high";
  EXPECT_GT(ClientHeight(frame->GetToolPaneSplitter()), height * 3 / 4);
}

// The reduction tools put into a shown window leave the 3D view its height
// at once, before any pending layout is delivered: the view, 4 pixels high
// until then, drew a picture at that height first and another at its own
// (a dropped file's window drew twice).
TEST_F(ToolPaneTest, ReductionToolsPutInAShownWindowLeaveTheThreeDViewItsHeightAtOnce) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CAfxDesktop::SettleLayouts();
  CDXFile3DView* view = frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  const int height = ClientHeight(view);
  frame->DisplayReductionManager();
  ASSERT_EQ(frame->GetToolPaneView(), CDXSplitterFrame::eToolReduction);
  EXPECT_EQ(ClientHeight(frame->GetActive3DView()), height);
}

TEST_F(ToolPaneTest, TheSceneTreeAnswersTheItemUnderTheCursorOnlyOnItsLabel) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  SelectNewFrame("Mast");
  CDXFileTreeView* tree = m_document->GetTreeView();
  CTreeCtrl& items = tree->GetTreeCtrl();
  auto* widget = qobject_cast<QTreeWidget*>(items.GetWidget());
  ASSERT_NE(widget, nullptr);
  HTREEITEM root = items.GetRootItem();
  ASSERT_NE(root, nullptr);
  RECT label{};
  ASSERT_TRUE(items.GetItemRect(root, &label, TRUE));
  auto cursorAt = [&](int x, int y) { QCursor::setPos(widget->viewport()->mapToGlobal(QPoint(x, y))); };
  const int middle = (label.top + label.bottom) / 2;

  cursorAt((label.left + label.right) / 2, middle);
  EXPECT_EQ(tree->GetItemUnderCursor(), root);
  // Right of the label, left of it and below the last item: no item.
  cursorAt(label.right + 2, middle);
  EXPECT_EQ(tree->GetItemUnderCursor(), nullptr);
  if (label.left >= 2) {
    cursorAt(label.left - 2, middle);
    EXPECT_EQ(tree->GetItemUnderCursor(), nullptr);
  }
  cursorAt((label.left + label.right) / 2, widget->viewport()->height() - 1);
  EXPECT_EQ(tree->GetItemUnderCursor(), nullptr);
  // Outside the tree.
  cursorAt(-20, -20);
  EXPECT_EQ(tree->GetItemUnderCursor(), nullptr);
}

// The lights form in the tool pane keeps every colour as it is: a check box,
// a spin of one channel or "&Reset" store exactly what the lights hold.
TEST_F(ToolPaneTest, TheLightsFormKeepsEveryColourExactlyAndTalksThroughTheFramesStatusBar) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CLightsManager* lights = m_document->GetWorldLightsManager();
  D3DCOLORVALUE diffuse{0.123456789f, 0.5f, 0.25f, 0.0f}, specular{0.3333333f, 0.0f, 0.1f, 0.0f},
      ambient{0.75f, 0.7071068f, 0.75f, 0.0f};
  ASSERT_TRUE(lights->SetLightsColor(diffuse, specular, ambient));
  ASSERT_TRUE(frame->TriggerCommand(ID_TOOLS_LIGHTS_MANAGER));
  CZUVidovsFormView* form = m_document->GetLightsFormView();
  ASSERT_NE(form, nullptr);

  auto same = [](const D3DCOLORVALUE& a, const D3DCOLORVALUE& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  auto stored = [&](const D3DCOLORVALUE& d, const D3DCOLORVALUE& s, const D3DCOLORVALUE& a) {
    D3DCOLORVALUE held[3];
    lights->GetLightsColor(held[0], held[1], held[2]);
    CONFIGFILE file;
    const bool read = ReadConfigFile(file);
    const CONFIGFILE* config = m_document->GetConfig();
    return read && same(held[0], d) && same(held[1], s) && same(held[2], a) && same(config->cvLightsDiffuse, d) &&
           same(config->cvLightsSpecular, s) && same(config->cvAmbient, a) && same(file.cvLightsDiffuse, d) &&
           same(file.cvLightsSpecular, s) && same(file.cvAmbient, a);
  };

  // "Diffuse color also considered as ambient".
  auto* box = DYNAMIC_DOWNCAST(CButton, form->GetDlgItem(IDC_DIFFUSE_FOR_AMBIENT));
  ASSERT_NE(box, nullptr);
  box->SetCheck(box->GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DIFFUSE_FOR_AMBIENT, BN_CLICKED),
                    reinterpret_cast<LPARAM>(box->GetSafeHwnd()));
  EXPECT_TRUE(stored(diffuse, specular, ambient));

  // One step of the specular blue spin: that channel moves by a tenth, the
  // others stay.
  NMUPDOWN step{};
  step.hdr.hwndFrom = form->GetDlgItem(IDC_SPECULAR_BLUE_SPIN)->GetSafeHwnd();
  step.hdr.idFrom = IDC_SPECULAR_BLUE_SPIN;
  step.hdr.code = UDN_DELTAPOS;
  step.iDelta = 1;
  form->SendMessage(WM_NOTIFY, IDC_SPECULAR_BLUE_SPIN, reinterpret_cast<LPARAM>(&step));
  specular.b = 0.2f;
  EXPECT_TRUE(stored(diffuse, specular, ambient));

  // "&Reset": the defaults, as they are.
  form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RESET_LIGHTS, BN_CLICKED));
  CONFIGFILE defaults;
  SetDefaultConfigData(defaults);
  EXPECT_TRUE(stored(defaults.cvLightsDiffuse, defaults.cvLightsSpecular, defaults.cvAmbient));

  // Its messages go to the status bar of the frame it stands in, when the
  // frame has one, and nowhere else.
  const CString before = m_frame->GetMessageText();
  form->OnButtonCreate();
  EXPECT_STREQ(m_frame->GetMessageText(), before);
  ASSERT_TRUE(frame->CreateStatusBar());
  form->OnButtonCreate();
  EXPECT_STREQ(frame->GetStatusBar()->GetPaneText(0), "A new light is created.");
  EXPECT_STREQ(m_frame->GetMessageText(), before);
}

// Counts the paints of the widgets that it watches.
class CPaintCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++painted[watched];
    return false;
  }
  std::map<QObject*, int> painted;
};

// The lights form's samples: each shows its group's colour or one channel of
// it, drawn into the sample's whole client area; a group's samples are
// painted again on request, and only they.
TEST_F(ToolPaneTest, TheLightsFormsSamplesShowTheirColoursAndArePaintedAgainGroupByGroup) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  D3DCOLORVALUE diffuse{0.5f, 0.25f, 1.0f, 0.0f}, specular{1.0f, 0.0f, 0.75f, 0.0f},
      ambient{0.2f, 0.6f, 0.4f, 0.0f};
  ASSERT_TRUE(m_document->GetWorldLightsManager()->SetLightsColor(diffuse, specular, ambient));
  ASSERT_TRUE(frame->TriggerCommand(ID_TOOLS_LIGHTS_MANAGER));
  CZUVidovsFormView* form = m_document->GetLightsFormView();
  ASSERT_NE(form, nullptr);
  CAfxDesktop::SettleLayouts();
  EXPECT_EQ(form->GetDiffuseWin32Color(), ConvertD3DColor(diffuse));

  // Drawn into a device context: the control's client area takes the colour.
  CWnd* large = form->GetDlgItem(IDC_DIFFUSE_SAMPLE);
  ASSERT_NE(large, nullptr);
  CDC dc;
  form->DrawColorSample(&dc, large, RGB(10, 20, 30));
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(10, 20, 30));

  using Invalidate = void (CZUVidovsFormView::*)();
  const struct {
    Invalidate invalidate;
    int samples[4];
    COLORREF colour;
  } groups[] = {
      {&CZUVidovsFormView::InvalidateDiffuseColorSample,
       {IDC_DIFFUSE_SAMPLE, IDC_DIFFUSE_RED_SAMPLE, IDC_DIFFUSE_GREEN_SAMPLE, IDC_DIFFUSE_BLUE_SAMPLE},
       ConvertD3DColor(diffuse)},
      {&CZUVidovsFormView::InvalidateSpecularColorSample,
       {IDC_SPECULAR_SAMPLE, IDC_SPECULAR_RED_SAMPLE, IDC_SPECULAR_GREEN_SAMPLE, IDC_SPECULAR_BLUE_SAMPLE},
       ConvertD3DColor(specular)},
      {&CZUVidovsFormView::InvalidateAmbientColorSample,
       {IDC_AMBIENT_SAMPLE, IDC_AMBIENT_RED_SAMPLE, IDC_AMBIENT_GREEN_SAMPLE, IDC_AMBIENT_BLUE_SAMPLE},
       ConvertD3DColor(ambient)},
      {&CZUVidovsFormView::InvalidateBackgroundColorSample,
       {IDC_BACKGROUND_SAMPLE, IDC_BACKGROUND_RED_SAMPLE, IDC_BACKGROUND_GREEN_SAMPLE, IDC_BACKGROUND_BLUE_SAMPLE},
       ConvertD3DColor(m_document->GetConfig()->cvBackground)},
  };
  CPaintCounter counter;
  for (const auto& group : groups) {
    const COLORREF c = group.colour;
    const COLORREF shown[4] = {c, RGB(GetRValue(c), 0, 0), RGB(0, GetGValue(c), 0), RGB(0, 0, GetBValue(c))};
    for (int at = 0; at < 4; ++at) {
      CWnd* sample = form->GetDlgItem(group.samples[at]);
      ASSERT_NE(sample, nullptr) << group.samples[at];
      const QImage picture = sample->GetWidget()->grab().toImage();
      const QRgb middle = picture.pixel(picture.width() / 2, picture.height() / 2);
      EXPECT_EQ(RGB(qRed(middle), qGreen(middle), qBlue(middle)), shown[at]) << group.samples[at];
      sample->GetWidget()->installEventFilter(&counter);
    }
  }
  // What waited to be painted is painted before the counting starts.
  QCoreApplication::processEvents();
  for (const auto& group : groups) {
    counter.painted.clear();
    (form->*group.invalidate)();
    auto paints = [&](int id) { return counter.painted[form->GetDlgItem(id)->GetWidget()]; };
    EXPECT_TRUE(g_testDesktop->WaitFor([&] {
      return paints(group.samples[0]) > 0 && paints(group.samples[1]) > 0 && paints(group.samples[2]) > 0 &&
             paints(group.samples[3]) > 0;
    })) << group.samples[0];
    for (const auto& other : groups) {
      if (&other == &group) continue;
      for (int id : other.samples) EXPECT_EQ(paints(id), 0) << id << " painted with " << group.samples[0];
    }
  }
}

}  // namespace
