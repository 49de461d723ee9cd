// The document frame's toolbars and their commands, the composite splitters,
// the camera properties and animation toolbars and the 3D view windows.
#include <afxcmn.h>
#include <afxdesktop.h>
#include <afxext.h>
#include <animation.h>
#include <appoptions.h>
#include <cameraframe.h>
#include <document_manager.h>
#include <dx_3d_child_frame.h>
#include <dx_3d_splitter_wnd.h>
#include <dx_doc.h>
#include <dx_file_3dview.h>
#include <dx_file_tree_view.h>
#include <dx_splitter_frame.h>
#include <dxwindoweddevice.h>
#include <dynamicworldboundaryframe.h>
#include <gtest/gtest.h>
#include <input_manager.h>
#include <job_messages.h>
#include <main_frame.h>
#include <resource.h>
#include <vorever.h>
#include <vorever_dll.h>
#include <xfile.h>
#include <xfiledatalist.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtTest/QTest>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSplitterHandle>
#include <QtWidgets/QTreeWidget>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop_test.h"
#include "lock_holder.h"
#include "program_test.h"
#include "window_clicks.h"

namespace {

// Fixture for the document frame's panes, toolbars and 3D views. Each test starts the program
// afresh, and the helpers below load fixtures, read toolbar buttons, drag splitter bars and
// collect split views.
class PanesTest : public ProgramTest {
 protected:
  // StartProgram comes first because the main frame it creates is what gets moved. The fixed 1600
  // by 900 size gives checks such as the one-row toolbar layout the same width on every run.
  void SetUp() override {
    StartProgram();
    m_frame->MoveWindow(0, 0, 1600, 900);
  }
  // The tests assert the returned frame against null before going on. After this call they read
  // m_document as the opened document.
  CDXSplitterFrame* OpenDocument() { return OpenLargeDocument(m_document); }

  // Loads a fixture into the document's world and gathers its animation sets.
  bool LoadIntoWorld(const char* name) {
    CXFileDataList* world = m_document->GetWorldDataList();
    // The new root frame is named after the fixture and attached with eOwnedChild, so it is not
    // deleted here. Later checks find it as the tail of the content frame's child list and compare
    // its name with the fixture name.
    auto* root = new CFrame;
    root->Initialize(nullptr, const_cast<char*>(name), CFrame::ePlainFrame, false);
    world->GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, root, false);
    CXFile file;
    std::string path = std::string(VOREVER_FIXTURES) + "/" + name;
    // On a failed load the root stays attached to the world, and the world's animation set list is
    // not rebuilt.
    if (!file.LoadXfile(path.c_str(), root, *world, nullptr, nullptr)) return false;
    // Rebuilding the set list after the load lets the new file's sets join the sets already there.
    // For example, animation_sets.x and then ship_sets.x give a count of 4.
    world->InitializeAnimationSetList(nullptr);
    return true;
  }

  // Separators come back as ID_SEPARATOR in their place, so an expected list must write them as
  // gap entries at the same positions.
  static std::vector<UINT> ButtonIds(const CToolBar& bar) {
    std::vector<UINT> ids;
    for (int index = 0; index < bar.GetCount(); ++index) ids.push_back(bar.GetItemID(index));
    return ids;
  }

  // Returns the position of the first button with that id, or -1 when no button has it.
  static int IndexOf(const CToolBar& bar, UINT id) {
    for (int index = 0; index < bar.GetCount(); ++index) {
      if (bar.GetItemID(index) == id) return index;
    }
    return -1;
  }

  // Drags the first bar of splitter by a few pixels; during is called while
  // the button is still down.
  template <class During>
  static void DragBar(CSplitterWnd* splitter, During during) {
    // findChildren searches the whole widget tree, so handles of nested splitters are included,
    // and the last handle found is the one dragged. The ASSERT inside this void helper ends only
    // the helper, not the calling test.
    QList<QSplitterHandle*> bars = splitter->GetWidget()->findChildren<QSplitterHandle*>();
    ASSERT_FALSE(bars.isEmpty());
    QSplitterHandle* bar = bars.last();
    // The press lands at the handle's centre, in the handle's own coordinates.
    QPointF at(bar->width() / 2.0, bar->height() / 2.0);
    // sendEvent delivers each event synchronously. The splitter has therefore handled the press
    // and the move before during runs, and nothing has handled the release yet.
    auto send = [&](QEvent::Type type, QPointF where, Qt::MouseButtons buttons) {
      QMouseEvent event(type, where, bar->mapToGlobal(where), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // Moving 12 pixels on both axes with the button held turns the press into a drag that the
    // splitter tracks.
    send(QEvent::MouseMove, at + QPointF(12, 12), Qt::LeftButton);
    during();
    // The release reports no buttons still held, which ends the drag.
    send(QEvent::MouseButtonRelease, at + QPointF(12, 12), Qt::NoButton);
  }

  // Views are gathered row by row. In a 2 by 2 splitter, index 3 is row 1, column 1, the
  // bottom-right pane.
  static std::vector<CDXFile3DView*> PaneViews(CDX3DSplitterWnd* splitter) {
    std::vector<CDXFile3DView*> views;
    for (int row = 0; row < splitter->GetRowCount(); ++row) {
      for (int column = 0; column < splitter->GetColumnCount(); ++column) views.push_back(splitter->Get3DView(row, column));
    }
    return views;
  }

  // Starts out null and is read by the tests only after OpenDocument or the program has opened a
  // document.
  CDXDoc* m_document = nullptr;
};

// For every listed toolbar resource, each non-separator button must name a picture. That picture
// must exist as a regular file under media/toolbar, one level above the application's directory.
TEST_F(PanesTest, EveryToolbarPictureIsInTheMediaFolder) {
  const std::filesystem::path media =
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "media" / "toolbar";
  for (UINT id : {IDR_PMESH_STEPS, IDR_CMESH_STEPS, IDR_3DVIEW_MODE_TOOLBAR, IDR_NAVIGATION_TOOLBAR,
                  IDR_PANES_TOOLBAR, IDB_CAMERA_PROPERTIES, IDR_3DVIEWS_TOOLBAR, IDB_ANIMATION_TOOLBAR}) {
    const std::vector<AfxToolBarButton>* buttons = AfxFindToolBar(id);
    ASSERT_NE(buttons, nullptr) << id;
    for (const AfxToolBarButton& button : *buttons) {
      // Separators carry no picture, so they are skipped rather than checked.
      if (button.id == ID_SEPARATOR) continue;
      // A missing picture name stops the whole test, since the path built from it on the next line
      // would be meaningless.
      ASSERT_NE(button.picture, nullptr) << id << " " << button.id;
      EXPECT_TRUE(std::filesystem::is_regular_file(media / button.picture)) << button.picture;
    }
  }
}

// Each case gives a bar's window title, its button ids in order with separators, and the tooltip
// of one button. For instance, index 2 of the 3D views bar is ID_VIEW_SIDE_VIEW_MINUS_X, whose tip
// reads "Left view".
TEST_F(PanesTest, TheDocumentFrameCarriesItsToolbarsWithTheirButtonsAndTooltips) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  struct Case {
    CToolBar* bar;
    const char* text;
    std::vector<UINT> ids;
    int tipIndex;
    const char* tip;
  };
  // A short alias so the separator positions in the id lists below stand out.
  const UINT gap = ID_SEPARATOR;
  const Case cases[] = {
      {frame->Get3DViewsToolBar(), "3D views toolbar",
       {ID_VIEW_BACK_VIEW, ID_VIEW_FRONT_VIEW, ID_VIEW_SIDE_VIEW_MINUS_X, ID_VIEW_SIDE_VIEW_PLUS_X, ID_VIEW_TOP_VIEW, ID_VIEW_BOTTOM_VIEW}, 2, "Left view"},
      {frame->GetPanesToolBar(), "Panes toolbar",
       {ID_PANES_RESIZE, ID_PANES_HIDE_TOOL_PANE, ID_PANES_HIDE_3D_PANE, gap, ID_TOOLS_OBJECTS_VIEWER,
        ID_TOOLS_LIGHTS_MANAGER, ID_TOOLS_TASKS_VIEWER, ID_TOOLS_REDUCTION_OPTIONS},
       1, "Hide document tool pane"},
      {frame->GetCameraPropertiesBar(), "Camera properties toolbar",
       {ID_CAMERA_FORWARD_BACKWARD_MODE, ID_CAMERA_UP_DOWN_MODE, gap, IDC_CAMERA_SHRINK_FACTOR}, 0,
       "Forward/Backward camera mode"},
      {frame->GetAnimationToolBar(), "Animation toolbar",
       {ID_ANIMATION_PLAY, ID_ANIMATION_PAUSE, ID_ANIMATION_STOP, gap, IDC_ANIMATION_SETS, gap, IDC_ANIMATION_TIME,
        IDC_ANIMATION_TIME_SPIN, IDC_ANIMATION_TICKS, IDC_ANIMATION_TICKS_SPIN},
       1, "Pause"},
  };
  for (const Case& each : cases) {
    // Labels any failure in the loop with the bar's name.
    SCOPED_TRACE(each.text);
    EXPECT_STREQ(each.bar->GetWindowTextString(), each.text);
    EXPECT_EQ(ButtonIds(*each.bar), each.ids);
    EXPECT_STREQ(each.bar->GetButtonTip(each.tipIndex), each.tip);
  }
  // The fly-by text of button 0, the back view, is checked separately from the tooltips.
  EXPECT_STREQ(frame->Get3DViewsToolBar()->GetButtonFlyBy(0), "Back view");
  // The lists of the camera and animation bars stand in their gaps.
  EXPECT_EQ(frame->GetCameraPropertiesBar()->GetDepthOfFieldBox()->GetCount(), 6);

  // Optional bars: the navigation toolbar and the one-pane status bar.
  ASSERT_TRUE(frame->CreateNavigationToolbar());
  // Counting the separator, index 7 of this list is ID_NAVIGATION_SAVE: first 0, previous 1, next
  // 2, last 3, gap 4, create 5, delete 6, save 7. The tip check below relies on that.
  EXPECT_EQ(ButtonIds(*frame->GetNavigationToolBar()),
            (std::vector<UINT>{ID_NAVIGATION_FIRST, ID_NAVIGATION_PREVIOUS, ID_NAVIGATION_NEXT, ID_NAVIGATION_LAST, gap,
                               ID_NAVIGATION_CREATE, ID_NAVIGATION_DELETE, ID_NAVIGATION_SAVE,
                               ID_NAVIGATION_CANCEL}));
  EXPECT_STREQ(frame->GetNavigationToolBar()->GetButtonTip(7), "Save");
  frame->DisplayMessage(IDS_MICRO_MODE);  // no status bar: nothing happens
  ASSERT_TRUE(frame->CreateStatusBar());
  // Once the status bar exists, the same call writes the string into pane 0. It is the same text
  // as entry 4 of the depth list.
  frame->DisplayMessage(IDS_MICRO_MODE);
  EXPECT_STREQ(frame->GetStatusBar()->GetPaneText(0), "Micro mode (1%)");
  // Removing the tool pane's view takes both away.
  frame->DestroyToolPaneView();
  // DestroyToolPaneView also drops the navigation toolbar and the status bar, so both getters
  // return null afterwards.
  EXPECT_EQ(frame->GetNavigationToolBar(), nullptr);
  EXPECT_EQ(frame->GetStatusBar(), nullptr);
}

TEST_F(PanesTest, AWideFrameLinesItsToolbarsUpInOneRowAndTheShowHideCommandsFollowVisibility) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  // The bars are laid out first so that their window rectangles can be compared.
  frame->ArrangeToolBars();
  CToolBar* row[] = {frame->GetPanesToolBar(), frame->Get3DViewsToolBar(), frame->GetCameraPropertiesBar()};
  auto place = [](CToolBar* bar) {
    RECT rect;
    bar->GetWindowRect(&rect);
    return rect;
  };
  // Starting at index 1, each bar is compared with the first bar's top and the previous bar's left
  // edge. This requires a single row ordered panes, 3D views, camera properties.
  for (int index = 1; index < 3; ++index) {
    EXPECT_EQ(place(row[index]).top, place(row[0]).top) << index;
    EXPECT_GT(place(row[index]).left, place(row[index - 1]).left) << index;
  }

  // The frame's View > Toolbars items hide and show the bars and are
  // checked while they are shown.
  EXPECT_STREQ(frame->GetMenuTitles().at(0), "&View");
  // Pairs each View > Toolbars command with the bar it toggles.
  const struct {
    UINT command;
    CControlBar* bar;
  } toggles[] = {{ID_VIEW_PANES_TOOLBAR, frame->GetPanesToolBar()},
                 {ID_VIEW_3DVIEW_MODE_TOOLBAR, frame->Get3DViewsToolBar()},
                 {ID_VIEW_CAMERA_PROPERTIES_TOOLBAR, frame->GetCameraPropertiesBar()}};
  for (const auto& toggle : toggles) {
    SCOPED_TRACE(toggle.command);
    // The expected order false, then true assumes each bar starts shown. The first trigger hides
    // the bar and the second shows it again.
    for (bool visible : {false, true}) {
      ASSERT_TRUE(frame->TriggerCommand(toggle.command));
      EXPECT_EQ(toggle.bar->IsWindowVisible() != FALSE, visible);
      // The menu's check state is refreshed only by the update pass, so it must run before the
      // state is read.
      frame->OnUpdateCmdUI();
      BOOL enabled = FALSE, checked = FALSE;
      ASSERT_TRUE(frame->GetMenuItemState(toggle.command, &enabled, &checked));
      EXPECT_EQ(checked != FALSE, visible);
    }
  }
  // After a hide and show of every bar, the panes bar still lies left of the 3D views bar, so
  // re-showing keeps the row order.
  EXPECT_LT(place(frame->GetPanesToolBar()).left, place(frame->Get3DViewsToolBar()).left);
}

// The frame's View > Toolbars lists the main frame's reduction steps
// toolbar first, then the frame's own bars. Its item hides and shows that
// toolbar, and it is checked exactly while the toolbar is shown, in the
// frame's menu and in the main frame's.
TEST_F(PanesTest, TheReductionStepsItemOfTheFramesMenuHidesAndShowsTheMainFramesToolbar) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  auto* window = qobject_cast<QMainWindow*>(frame->GetWidget());
  ASSERT_NE(window, nullptr);
  QAction* viewMenu = window_clicks::MenuOfBar(window->menuBar(), "View");
  ASSERT_TRUE(viewMenu != nullptr && viewMenu->menu() != nullptr);
  // The first action of the View menu is expected to be the Toolbars submenu. value(0) returns
  // null on an empty list, which the next assertion catches.
  QAction* toolbars = viewMenu->menu()->actions().value(0);
  ASSERT_TRUE(toolbars != nullptr && toolbars->menu() != nullptr);
  EXPECT_EQ(toolbars->text().toStdString(), "&Toolbars");
  std::vector<std::pair<std::string, UINT>> items;
  // Each item's data holds its command id, so the pairs compare both the label and the command it
  // sends.
  for (QAction* item : toolbars->menu()->actions()) items.emplace_back(item->text().toStdString(), item->data().toUInt());
  EXPECT_EQ(items, (std::vector<std::pair<std::string, UINT>>{{"&Reduction steps", ID_VIEW_REDUCTION_STEPS_TOOLBAR},
                                                              {"&Panes", ID_VIEW_PANES_TOOLBAR},
                                                              {"&3D views", ID_VIEW_3DVIEW_MODE_TOOLBAR},
                                                              {"&Camera properties", ID_VIEW_CAMERA_PROPERTIES_TOOLBAR},
                                                              {"&Animation toolbar", ID_VIEW_ANIMATION_TOOLBAR}}));
  // Fails if the resource id of this command moves away from that exact number.
  EXPECT_EQ(ID_VIEW_REDUCTION_STEPS_TOOLBAR, 32930);

  CToolBar* steps = m_frame->GetReductionStepsToolbar();
  ASSERT_NE(steps, nullptr);
  // The main frame's reduction steps toolbar has to start visible, because the loop expects hidden
  // first, then shown.
  ASSERT_TRUE(steps->IsVisible());
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown again" : "hidden");
    ASSERT_TRUE(frame->TriggerCommand(ID_VIEW_REDUCTION_STEPS_TOOLBAR));
    EXPECT_EQ(steps->IsVisible() != FALSE, shown);
    // The toggle hides and shows one toolbar object; it does not create a new one.
    EXPECT_EQ(m_frame->GetReductionStepsToolbar(), steps) << "the same toolbar, shown or hidden";
    // Both the document frame's menu and the main frame's menu must show the item enabled and
    // checked exactly as the toolbar's visibility.
    for (CFrameWnd* menus : {static_cast<CFrameWnd*>(frame), static_cast<CFrameWnd*>(m_frame)}) {
      menus->OnUpdateCmdUI();
      BOOL enabled = FALSE, checked = FALSE;
      ASSERT_TRUE(menus->GetMenuItemState(ID_VIEW_REDUCTION_STEPS_TOOLBAR, &enabled, &checked));
      EXPECT_TRUE(enabled);
      EXPECT_EQ(checked != FALSE, shown);
    }
  }
}

TEST_F(PanesTest, ThePresetAndCameraModeCommandsReachTheActiveViewAndItsButtonsShowIt) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CDXFile3DView* view = frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetCamera(), nullptr);
  CToolBar* presets = frame->Get3DViewsToolBar();
  // Each preset command becomes the view's mode, and its id is the mode value itself.
  for (UINT command : {ID_VIEW_BACK_VIEW, ID_VIEW_FRONT_VIEW, ID_VIEW_SIDE_VIEW_MINUS_X, ID_VIEW_SIDE_VIEW_PLUS_X, ID_VIEW_TOP_VIEW, ID_VIEW_BOTTOM_VIEW}) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(frame->TriggerCommand(command));
    EXPECT_EQ(view->GetViewMode(), command);
    frame->OnUpdateCmdUI();
    // After the update, only the button whose id matches the command just sent may be checked, so
    // the presets act as one radio group.
    for (int index = 0; index < presets->GetCount(); ++index) {
      EXPECT_EQ(presets->IsButtonChecked(index) != FALSE, presets->GetItemID(index) == command) << index;
    }
  }
  // ID_VIEW_3D_VIEW has no button on this bar but is still routed to the active view through
  // WM_COMMAND.
  frame->SendMessage(WM_COMMAND, ID_VIEW_3D_VIEW);
  EXPECT_EQ(view->GetViewMode(), static_cast<UINT>(ID_VIEW_3D_VIEW));

  CToolBar* camera = frame->GetCameraPropertiesBar();
  for (UINT mode : {ID_CAMERA_UP_DOWN_MODE, ID_CAMERA_FORWARD_BACKWARD_MODE}) {
    ASSERT_TRUE(frame->TriggerCommand(mode));
    EXPECT_EQ(view->GetCameraMovingMode(), mode);
    frame->OnUpdateCmdUI();
    EXPECT_TRUE(camera->IsButtonChecked(IndexOf(*camera, mode)));
    // XOR with both mode ids yields the other mode, whatever their values. Up/down gives
    // forward/backward, and forward/backward gives up/down. The unchosen mode's button must be
    // unchecked.
    EXPECT_FALSE(camera->IsButtonChecked(IndexOf(*camera, mode ^ ID_CAMERA_UP_DOWN_MODE ^ ID_CAMERA_FORWARD_BACKWARD_MODE)));
  }

  // Without its camera the view's camera items are disabled, the list too.
  view->DestroyObjects();
  // With the camera destroyed, the update pass has to disable both mode buttons and the depth
  // list.
  frame->OnUpdateCmdUI();
  EXPECT_FALSE(camera->IsButtonEnabled(IndexOf(*camera, ID_CAMERA_UP_DOWN_MODE)));
  EXPECT_FALSE(camera->IsButtonEnabled(IndexOf(*camera, ID_CAMERA_FORWARD_BACKWARD_MODE)));
  EXPECT_FALSE(frame->GetCameraPropertiesBar()->GetDepthOfFieldBox()->IsWindowEnabled());
}

// Each preset looks along its direction with its up vector, whichever preset
// came before: no roll is left over.
TEST_F(PanesTest, EachPresetLooksAlongItsDirectionWithItsUpVector) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CDXFile3DView* view = frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  CCameraFrame* camera = view->GetCamera();
  ASSERT_NE(camera, nullptr);
  struct Preset {
    UINT command;
    D3DXVECTOR3 direction, up;
  };
  // Top looks down -y with +z as up, and bottom looks up +y with -z as up. Every other preset
  // keeps +y as up.
  const Preset presets[] = {{ID_VIEW_FRONT_VIEW, {0, 0, 1}, {0, 1, 0}},     {ID_VIEW_BACK_VIEW, {0, 0, -1}, {0, 1, 0}},
                            {ID_VIEW_SIDE_VIEW_PLUS_X, {1, 0, 0}, {0, 1, 0}}, {ID_VIEW_SIDE_VIEW_MINUS_X, {-1, 0, 0}, {0, 1, 0}},
                            {ID_VIEW_TOP_VIEW, {0, -1, 0}, {0, 0, 1}},       {ID_VIEW_BOTTOM_VIEW, {0, 1, 0}, {0, 0, -1}}};
  // Only the measured vector is normalised, because the expected vectors are already unit length.
  // Each component must match within 0.001.
  auto near = [](D3DXVECTOR3 a, D3DXVECTOR3 b) {
    D3DXVec3Normalize(&a, &a);
    return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f && std::abs(a.z - b.z) < 1e-3f;
  };
  auto text = [](const D3DXVECTOR3& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
  };
  // All 36 ordered pairs are run, so every preset is checked after every other preset and after
  // itself.
  for (const Preset& before : presets) {
    for (const Preset& preset : presets) {
      SCOPED_TRACE(std::to_string(before.command) + " then " + std::to_string(preset.command));
      ASSERT_TRUE(frame->TriggerCommand(before.command));
      ASSERT_TRUE(frame->TriggerCommand(preset.command));
      // Both vectors are read straight from the camera after the second command.
      const D3DXVECTOR3 look = camera->ComputeLookVectorPFS(false), up = camera->ComputeUpVectorPFS(false);
      EXPECT_TRUE(near(look, preset.direction)) << "looks along " << text(look);
      EXPECT_TRUE(near(up, preset.up)) << "up is " << text(up);
    }
  }
}

// The arrow keys steer the active 3D view's camera: pressed in the scene
// tree, they give the view the keyboard and leave the tree as it is.
TEST_F(PanesTest, AnArrowKeyInTheSceneTreeGoesToTheActiveViewAndLeavesTheTree) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CDXFile3DView* view = frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  auto* tree = qobject_cast<QTreeWidget*>(frame->GetToolPaneViewWindow()->GetWidget());
  ASSERT_NE(tree, nullptr);
  // An item with an item below it, open.
  auto* top = new QTreeWidgetItem(tree, QStringList{"Frame"});
  new QTreeWidgetItem(top, QStringList{"Mesh"});
  top->setExpanded(true);
  tree->setCurrentItem(top);
  tree->setFocus();
  // The key has to start in the tree for the test to mean anything, so focus is asserted before
  // the press.
  ASSERT_EQ(tree->window()->focusWidget(), tree);
  m_frame->SetMainFrameActivated(true);
  QTest::keyPress(tree, Qt::Key_Left);
  EXPECT_TRUE(top->isExpanded()) << "the tree kept its item open";
  EXPECT_EQ(tree->window()->focusWidget(), view->GetWidget()) << "the view has the keyboard";
  // One frame pass with the key held must pause the jobs while the loop drives the camera.
  m_frame->RenderAllSurfaces(true);
  EXPECT_TRUE(g_appOptions.bJobsPaused.load()) << "the frame loop steers the camera";
  // The release goes to the view's widget because the view holds the keyboard by now.
  QTest::keyRelease(view->GetWidget(), Qt::Key_Left);
  // Seen up, then let go once it stays up.
  for (int pass = 0; pass < 2; ++pass) m_frame->RenderAllSurfaces(true);
  // After the passes that see the key up, the jobs are running again.
  EXPECT_FALSE(g_appOptions.bJobsPaused.load());
}

TEST_F(PanesTest, TheWorldCageCommandShowsAndHidesTheCageAndChecksItsItem) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CDynamicWorldBoundaryFrame* boundary = m_document->GetWorldDataList()->GetWorldBoundaryFrame();
  ASSERT_NE(boundary, nullptr);
  // The starting visibility is read rather than assumed. Toggling to its opposite and back then
  // works whichever state the world begins in.
  const bool initially = boundary->WorldBoundaryIsVisible();
  for (bool visible : {!initially, initially}) {
    frame->SendMessage(WM_COMMAND, ID_VIEW_WORLD_CAGE);
    EXPECT_EQ(boundary->WorldBoundaryIsVisible(), visible);
    // A bare CCmdUI with only the id set is routed through the frame's update handler, which
    // records the check it would show.
    CCmdUI state;
    state.m_nID = ID_VIEW_WORLD_CAGE;
    state.DoUpdate(frame, TRUE);
    EXPECT_EQ(state.m_nCheck != 0, visible);
  }
}

TEST_F(PanesTest, TheDepthListSetsTheActiveCameraAndFollowsTheActiveView) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CDXFile3DView* view = frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  CComboBox* list = frame->GetCameraPropertiesBar()->GetDepthOfFieldBox();
  CString text;
  // Entry 4 carries the same micro mode text that the status bar shows.
  list->GetLBText(4, text);
  EXPECT_STREQ(text, "Micro mode (1%)");
  // The user's choice (the list's own notification) goes to the camera.
  const float factors[] = {1.0f, 2.0f, 4.0f, 10.0f, 100.0f, 0.0f};
  // Walking from the last entry down to the first changes the selection on every step, so each
  // notification carries a new choice.
  for (int index = 5; index >= 0; --index) {
    list->SetCurSel(index);
    // SetCurSel alone sends no CBN_SELCHANGE. The notification is therefore sent to the list's
    // parent by hand, as the control would send it after a user's pick.
    list->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CAMERA_SHRINK_FACTOR, CBN_SELCHANGE),
                                   reinterpret_cast<LPARAM>(list->m_hWnd));
    EXPECT_EQ(view->GetCameraShrinkFactor(), factors[index]) << index;
  }
  // The list shows the factor of the active view at each update.
  view->SetCameraShrinkFactor(100.0f);
  frame->OnUpdateCmdUI();
  EXPECT_EQ(list->GetCurSel(), 4);
  EXPECT_TRUE(list->IsWindowEnabled());
  // A factor that no entry holds makes the update fall back to index 0.
  view->SetCameraShrinkFactor(3.0f);  // not listed: the first entry
  frame->OnUpdateCmdUI();
  EXPECT_EQ(list->GetCurSel(), 0);

  // In four views each active view brings its own factor.
  ASSERT_TRUE(frame->Create4Views2());
  // In row-major order, panes[3] is the bottom-right view. Its factor of 10 matches list index 3.
  std::vector<CDXFile3DView*> panes = PaneViews(frame->Get3DViewsSplitter());
  panes[3]->SetCameraShrinkFactor(10.0f);
  frame->SetActivePane(panes[3]);
  frame->SetFocusOnActive3DView();
  ASSERT_EQ(frame->GetActive3DView(), panes[3]);
  frame->OnUpdateCmdUI();
  EXPECT_EQ(list->GetCurSel(), 3);
  // While the user is in the list, the update leaves its selection alone.
  list->SetFocus();
  // Focus may be refused, for example without an active desktop session. The test then stops here
  // instead of failing.
  if (CWnd::GetFocus() != list) GTEST_SKIP() << "the list cannot take the focus here";
  // Factor 2 would select index 1, but with the list focused the selection must stay at 3.
  panes[3]->SetCameraShrinkFactor(2.0f);
  frame->OnUpdateCmdUI();
  EXPECT_EQ(list->GetCurSel(), 3);
}

TEST_F(PanesTest, DraggingTheToolPaneBarPausesEveryViewUntilTheBarsAreDrawnAgain) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CDXLeftRightCompositeSplitterWnd* splitter = frame->GetLeftRightSplitter();
  // The three layouts are called through member pointers. The one-view layout is not created,
  // since the freshly opened document is taken as already showing one view.
  for (bool (CDXSplitterFrame::*layout)() : {&CDXSplitterFrame::CreateOneView2, &CDXSplitterFrame::Create4Views2,
                                             &CDXSplitterFrame::Create2Views}) {
    if (layout != &CDXSplitterFrame::CreateOneView2) {
      ASSERT_TRUE((frame->*layout)());
    }
    CDXFile3DView* views[4];
    // The call fills at most four views and returns how many it filled.
    int count = frame->Get3DViews(views);
    SCOPED_TRACE(count);
    DragBar(splitter, [&] {
      // While the button is down, the splitter must report a drag in progress and every view must
      // be paused.
      EXPECT_TRUE(splitter->IsTracking());
      for (int at = 0; at < count; ++at) EXPECT_TRUE(views[at]->IsPaused()) << at;
    });
    // Releasing the button ends tracking and resumes all views.
    EXPECT_FALSE(splitter->IsTracking());
    for (int at = 0; at < count; ++at) EXPECT_FALSE(views[at]->IsPaused()) << at;
  }
  // Bars drawn while no drag goes on resume nothing.
  CDXFile3DView* view = frame->GetActive3DView();
  view->SetPause(true);
  // Drawing a bar with no drag in progress must not clear a pause that was set by other means.
  splitter->OnDrawSplitter(nullptr, CSplitterWnd::splitBar, RECT{0, 0, 4, 100});
  EXPECT_TRUE(view->IsPaused());
  // The pause is cleared again so that later steps and teardown find the view running.
  view->SetPause(false);
}

// A larger document window widens the 3D view alone: the tool pane keeps the
// width it was given, as the last pane of a splitter takes what is gained.
TEST_F(PanesTest, ALargerDocumentWindowGoesToTheThreeDViewAlone) {
  // A new document is created instead of opened, and its frame is reached through the active
  // document.
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXSplitterFrame* frame = m_frame->GetActiveDXDocument()->GetSplitterFrame();
  ASSERT_NE(frame, nullptr);
  auto* window = qobject_cast<QMdiSubWindow*>(frame->GetWidget()->parentWidget());
  ASSERT_NE(window, nullptr);
  // The subwindow is shown normal so that the following resize applies to it.
  window->showNormal();
  window->resize(480, 360);
  // Events are processed so that the splitter lays out before its columns are read.
  QCoreApplication::processEvents();
  // Showing both panes gives each column a positive width to start from.
  frame->ResizePanesShowAll();
  QCoreApplication::processEvents();
  CDXLeftRightCompositeSplitterWnd* splitter = frame->GetLeftRightSplitter();
  int tool = 0, view = 0, minimum = 0;
  splitter->GetColumnInfo(0, tool, minimum);
  splitter->GetColumnInfo(1, view, minimum);
  ASSERT_GT(tool, 0);
  ASSERT_GT(view, 0);
  const int width = splitter->GetWidget()->width();
  // Suppose the tool pane was 150 wide, the view 300, and the splitter grows by 280. The test then
  // expects a tool pane of 150 and a view of 580.
  window->resize(760, 560);
  QCoreApplication::processEvents();
  int toolAfter = 0, viewAfter = 0;
  splitter->GetColumnInfo(0, toolAfter, minimum);
  splitter->GetColumnInfo(1, viewAfter, minimum);
  const int gained = splitter->GetWidget()->width() - width;
  // A gain over 100 pixels ensures the check tells a split of the extra width apart from giving it
  // all to the view.
  ASSERT_GT(gained, 100);
  EXPECT_EQ(toolAfter, tool);
  EXPECT_EQ(viewAfter, view + gained);
}

// Hiding a pane gives the other the whole width; showing both brings it back.
TEST_F(PanesTest, AHiddenPaneTakesNoRoomAndComesBackWhenBothAreShown) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CDXLeftRightCompositeSplitterWnd* splitter = frame->GetLeftRightSplitter();
  const int width = splitter->GetWidget()->width();
  // Reads the current widths as a pair, tool pane first and view second.
  auto columns = [&] {
    int tool = 0, view = 0, minimum = 0;
    splitter->GetColumnInfo(0, tool, minimum);
    splitter->GetColumnInfo(1, view, minimum);
    return std::pair<int, int>(tool, view);
  };
  frame->ResizePanesHideToolPane();
  EXPECT_EQ(columns().first, 0);
  // Up to 8 pixels of the full width may go to the splitter bar and borders.
  EXPECT_GE(columns().second, width - 8);
  frame->ResizePanesHide3dPane();
  EXPECT_GE(columns().first, width - 8);
  EXPECT_EQ(columns().second, 0);
  frame->ResizePanesShowAll();
  // After showing both, each column only needs a positive width, not its earlier one.
  EXPECT_GT(columns().first, 0);
  EXPECT_GT(columns().second, 0);
}

// The depth list and the animation toolbar's list and edits write in the bold
// list font, of the face that the string table names or the desktop's
// nearest sans serif.
TEST_F(PanesTest, TheToolbarListsWriteInTheirBoldListFont) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CCameraPropertiesToolBar* camera = frame->GetCameraPropertiesBar();
  CAnimationToolBar* animation = frame->GetAnimationToolBar();
  struct SControl {
    CWnd* control;
    CFont* font;
  };
  // Each control is paired with the font object that its bar owns. GetFont must return that very
  // object, not just an equal font.
  for (const SControl& each : {SControl{camera->GetDepthOfFieldBox(), camera->GetBoxFont()},
                               SControl{animation->GetSetsBox(), animation->GetListFont()},
                               SControl{animation->GetTimeEdit(), animation->GetListFont()},
                               SControl{animation->GetTicksEdit(), animation->GetListFont()}}) {
    SCOPED_TRACE(each.control->GetDlgCtrlID());
    EXPECT_EQ(each.control->GetFont(), each.font);
    LOGFONT log{};
    // GetLogFont reports the size of LOGFONT when it fills the structure.
    ASSERT_EQ(each.font->GetLogFont(&log), static_cast<int>(sizeof log));
    // A negative height asks for a character height of 12 pixels. The Qt font actually shown must
    // be 12 pixels too.
    EXPECT_EQ(log.lfHeight, -12);
    EXPECT_EQ(log.lfWeight, FW_BOLD);
    EXPECT_EQ(log.lfPitchAndFamily, VARIABLE_PITCH | FF_SWISS);
    EXPECT_STREQ(log.lfFaceName, "MS Sans Serif");
    const QFontInfo shown(each.control->GetWidget()->font());
    EXPECT_TRUE(shown.bold());
    EXPECT_EQ(shown.pixelSize(), 12);
    // The requested face name may be replaced by a nearby sans serif. So the shown family only has
    // to be one that the font database lists, and it is printed on failure.
    EXPECT_TRUE(QFontDatabase::families().contains(shown.family())) << shown.family().toStdString();
  }
}

// What the scene tree deletes leaves every window: a set that the animation
// toolbar shows goes from its list, and Hull, whose child Mast Ship refers
// to, leaves no reference that the frame loop or the tree would read.
TEST_F(PanesTest, WhatTheSceneTreeDeletesLeavesTheToolbarTheTreeAndTheViews) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(LoadIntoWorld("ship_sets.x"));
  CXFileDataList* world = m_document->GetWorldDataList();
  // The bar is filled from the world that LoadIntoWorld just extended. Its current set has to be
  // Sail.
  frame->FillAnimationSetsCombo(world);
  CAnimationToolBar* bar = frame->GetAnimationToolBar();
  CAnimationSet* sail = bar->GetCurrentSet();
  ASSERT_NE(sail, nullptr);
  ASSERT_STREQ(sail->GetName(), "Sail");
  CDXFileTreeView* tree = m_document->GetTreeView();
  ASSERT_NE(tree, nullptr);
  // The tree shows the frame that the file hangs below, then Ship.
  auto show = [&](CFrame* shown) {
    m_document->SetSelectedFrameL(shown);
    return g_testDesktop->WaitFor([&] {
      m_document->OnSetSelectedFrameRTLIL();
      return tree->GetFrameDisplayed() == shown;
    });
  };
  // Returns the entry that owns the object, skipping entries that are only references, or null
  // when none owns it. Deleting the owning entry is what removes the object itself.
  auto owning = [](CXFileDataObject* holder, CXFileDataObject* object) {
    CChildObjectList& children = holder->GetChildObjectList();
    for (POSITION at = children.GetHeadPosition(); at != NULL;) {
      CChildObject* entry = children.GetNext(at);
      if (entry->GetXfileDataObject() == object && !entry->IsReference()) return entry;
    }
    return static_cast<CChildObject*>(nullptr);
  };
  CChildObjectList& loaded = world->GetWorldContentFrame()->GetChildObjectList();
  // The tail of the content frame's list is the root that LoadIntoWorld added, named after the
  // fixture file.
  auto* file = static_cast<CFrame*>(loaded.GetTail()->GetXfileDataObject());
  ASSERT_STREQ(file->GetName(), "ship_sets.x");
  ASSERT_TRUE(show(file));

  HTREEITEM setItem = tree->FindItem(owning(file, sail));
  ASSERT_NE(setItem, nullptr);
  ASSERT_TRUE(tree->DeleteChildObject(setItem));
  // With Sail gone, the world keeps one set. The bar has to move to Bind, list only it, and still
  // play it.
  ASSERT_EQ(world->GetAnimationSetList()->GetCount(), 1);
  ASSERT_NE(bar->GetCurrentSet(), nullptr);
  EXPECT_STREQ(bar->GetCurrentSet()->GetName(), "Bind");
  EXPECT_EQ(bar->GetSetsBox()->GetCount(), 1);
  ASSERT_TRUE(frame->TriggerCommand(ID_ANIMATION_PLAY));
  EXPECT_EQ(bar->GetCurrentSet()->GetAnimationSetState(), CAnimationSet::ePlaying);

  CFrame* ship = nullptr;
  for (POSITION at = file->GetChildObjectList().GetHeadPosition(); at != NULL;) {
    CXFileDataObject* each = file->GetChildObjectList().GetNext(at)->GetXfileDataObject();
    // A child without a name is compared as an empty string, so strcmp never receives null.
    if (std::strcmp(each->GetName() != nullptr ? each->GetName() : "", "Ship") == 0) ship = static_cast<CFrame*>(each);
  }
  ASSERT_NE(ship, nullptr);
  ASSERT_TRUE(show(ship));
  // Hull is taken as Ship's second child entry, at index 1.
  CXFileDataObject* hull = ship->GetChildObjectList().GetAt(ship->GetChildObjectList().FindIndex(1))->GetXfileDataObject();
  ASSERT_STREQ(hull->GetName(), "Hull");
  ASSERT_TRUE(tree->DeleteChildObject(tree->FindItem(owning(ship, hull))));
  // Ship refers to nothing that went; the views draw, and the tree built
  // again from what is left shows what the deletion left of it.
  for (POSITION at = ship->GetChildObjectList().GetHeadPosition(); at != NULL;) {
    const char* name = ship->GetChildObjectList().GetNext(at)->GetXfileDataObject()->GetName();
    EXPECT_STRNE(name != nullptr ? name : "", "Mast");
  }
  // Three passes of the frame loop draw the views after the deletion and must not touch the
  // removed objects.
  for (int pass = 0; pass < 3; ++pass) FramePass(m_frame);
  // The item count is taken before rebuilding. A rebuilt tree must show the same frame with the
  // same number of items.
  const UINT left = tree->GetTreeCtrl().GetCount();
  tree->RefreshTree();
  EXPECT_EQ(tree->GetFrameDisplayed(), ship);
  EXPECT_EQ(tree->GetTreeCtrl().GetCount(), left);
}

TEST_F(PanesTest, TheAnimationToolbarPlaysPausesStopsAndSetsTheTimeOfTheChosenSet) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CAnimationToolBar* bar = frame->GetAnimationToolBar();
  // A world without a set: the bar is hidden and disabled.
  frame->FillAnimationSetsCombo(m_document->GetWorldDataList());
  EXPECT_FALSE(bar->IsWindowVisible());
  EXPECT_EQ(bar->GetCurrentSet(), nullptr);
  frame->OnUpdateCmdUI();
  EXPECT_FALSE(bar->IsButtonEnabled(0));
  EXPECT_FALSE(bar->GetSetsBox()->IsWindowEnabled());

  ASSERT_TRUE(LoadIntoWorld("animation_sets.x"));
  frame->FillAnimationSetsCombo(m_document->GetWorldDataList());
  EXPECT_TRUE(bar->IsWindowVisible());
  ASSERT_EQ(bar->GetSetsBox()->GetCount(), 2);
  CString name;
  bar->GetSetsBox()->GetLBText(0, name);
  EXPECT_STREQ(name, "Swing");
  bar->GetSetsBox()->GetLBText(1, name);
  // The second set has no name of its own and is listed with a fallback label.
  EXPECT_STREQ(name, "No name");
  CAnimationSet* swing = bar->GetCurrentSet();
  ASSERT_NE(swing, nullptr);
  // The ticks per second shown in the bar come from the chosen set's FPS, both as a value and as
  // the edit's text.
  EXPECT_EQ(bar->GetTicksPerSecond(), swing->GetFPS());
  EXPECT_EQ(std::stoul(static_cast<LPCSTR>(bar->GetTicksEdit()->GetWindowTextString())), swing->GetFPS());

  // Play: the play button is pressed, the time can't be typed nor stepped.
  swing->Stop();
  ASSERT_TRUE(frame->TriggerCommand(ID_ANIMATION_PLAY));
  EXPECT_EQ(swing->GetAnimationSetState(), CAnimationSet::ePlaying);
  frame->OnUpdateCmdUI();
  // Button 0 is Play and button 1 is Pause. While the set plays, the time spin is disabled.
  EXPECT_TRUE(bar->IsButtonChecked(0));
  EXPECT_FALSE(bar->IsButtonChecked(1));
  EXPECT_FALSE(bar->GetTimeSpin()->IsWindowEnabled());
  // A time shown while it plays does not restart its clock.
  swing->SetAnimationTime(7.0f);
  const float before = swing->GetAnimationTime();
  // Showing a playing set's time only writes it into the edit, here "7", and leaves the set's
  // clock unchanged.
  frame->SetAnimationTime(swing);
  EXPECT_STREQ(bar->GetTimeEdit()->GetWindowTextString(), "7");
  EXPECT_EQ(swing->GetAnimationTime(), before);

  // Pause: both pressed; a typed time goes into the set at once.
  ASSERT_TRUE(frame->TriggerCommand(ID_ANIMATION_PAUSE));
  EXPECT_EQ(swing->GetAnimationSetState(), CAnimationSet::ePaused);
  frame->OnUpdateCmdUI();
  EXPECT_TRUE(bar->IsButtonChecked(0));
  EXPECT_TRUE(bar->IsButtonChecked(1));
  EXPECT_TRUE(bar->GetTimeSpin()->IsWindowEnabled());
  // While paused, text typed into the time edit reaches the set at once. For example, 120 becomes
  // a time of 120.
  bar->GetTimeEdit()->SetWindowText("120");
  EXPECT_EQ(swing->GetAnimationTime(), 120.0f);
  // The time spin steps by one, within 0 and the set's last time.
  NMUPDOWN step{};
  step.hdr.hwndFrom = bar->GetTimeSpin()->m_hWnd;
  step.hdr.idFrom = IDC_ANIMATION_TIME_SPIN;
  step.hdr.code = UDN_DELTAPOS;
  step.iDelta = 1;
  bar->SendMessage(WM_NOTIFY, IDC_ANIMATION_TIME_SPIN, reinterpret_cast<LPARAM>(&step));
  EXPECT_EQ(swing->GetAnimationTime(), 121.0f);
  EXPECT_STREQ(bar->GetTimeEdit()->GetWindowTextString(), "121");
  // A step of 1000 from 121 passes the set's last time, so the time is clamped to that last time.
  step.iDelta = 1000;
  bar->SendMessage(WM_NOTIFY, IDC_ANIMATION_TIME_SPIN, reinterpret_cast<LPARAM>(&step));
  EXPECT_EQ(bar->GetTime(), static_cast<float>(swing->GetMaxAnimationTime()));
  // The ticks spin steps by a 24th of the last time (240: 10).
  ASSERT_EQ(swing->GetMaxAnimationTime(), 240u);
  const DWORD ticks = bar->GetTicksPerSecond();
  step.hdr.idFrom = IDC_ANIMATION_TICKS_SPIN;
  step.iDelta = 1;
  bar->SendMessage(WM_NOTIFY, IDC_ANIMATION_TICKS_SPIN, reinterpret_cast<LPARAM>(&step));
  // The ticks spin moves by a 24th of the last time, 240 / 24 = 10, and the bar and the set's FPS
  // both take the new value.
  EXPECT_EQ(bar->GetTicksPerSecond(), ticks + 10);
  EXPECT_EQ(swing->GetFPS(), ticks + 10);

  // Stop: time 0 at once.
  ASSERT_TRUE(frame->TriggerCommand(ID_ANIMATION_STOP));
  // Stop sets the time back to 0 at once, in the set and in the edit.
  EXPECT_EQ(swing->GetAnimationSetState(), CAnimationSet::eStopped);
  EXPECT_EQ(swing->GetAnimationTime(), 0.0f);
  EXPECT_STREQ(bar->GetTimeEdit()->GetWindowTextString(), "0");

  // Another set chosen in the list plays and answers the buttons.
  swing->Play();
  // The sets list is set to index 1 and CBN_SELCHANGE is sent by hand. The swing set, playing just
  // before, stops, and the newly chosen set starts playing.
  bar->GetSetsBox()->SetCurSel(1);
  bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ANIMATION_SETS, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(bar->GetSetsBox()->m_hWnd));
  CAnimationSet* other = bar->GetCurrentSet();
  ASSERT_NE(other, swing);
  EXPECT_EQ(swing->GetAnimationSetState(), CAnimationSet::eStopped);
  EXPECT_EQ(other->GetAnimationSetState(), CAnimationSet::ePlaying);
  // Pause now reaches only the chosen set and leaves the stopped one as it is.
  ASSERT_TRUE(frame->TriggerCommand(ID_ANIMATION_PAUSE));
  EXPECT_EQ(other->GetAnimationSetState(), CAnimationSet::ePaused);
  EXPECT_EQ(swing->GetAnimationSetState(), CAnimationSet::eStopped);
}

// A fill of the animation toolbar (an import's WM_USER+11) that finds the
// world's list held by a job leaves the bar as it was, its sets listed and
// Play enabled; once the job lets go, a pass of the frame loop lists the
// sets that the world holds then.
TEST_F(PanesTest, AFillThatFindsTheSetsHeldKeepsTheBarAndALaterFrameFillsIt) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CAnimationToolBar* bar = frame->GetAnimationToolBar();
  CXFileDataList* world = m_document->GetWorldDataList();
  const LPARAM document = reinterpret_cast<LPARAM>(m_document);
  // Runs an update pass, then checks that the bar lists that many sets, is visible, has a current
  // set and has Play enabled.
  auto shows = [&](int sets) {
    frame->OnUpdateCmdUI();
    return bar->GetSetsBox()->GetCount() == sets && bar->IsWindowVisible() && bar->GetCurrentSet() != nullptr &&
           bar->IsButtonEnabled(0);
  };
  ASSERT_TRUE(LoadIntoWorld("animation_sets.x"));
  // The fill request goes to the main frame, with the document pointer in lParam, as an import's
  // job would send it.
  m_frame->SendMessage(WM_JOB_FILL_ANIMATION_SETS_COMBO, 0, document);
  ASSERT_TRUE(shows(2));
  CAnimationSet* swing = bar->GetCurrentSet();
  // A second file's sets join the world's list, and a job holds the list as
  // the request to fill the bar arrives.
  ASSERT_TRUE(LoadIntoWorld("ship_sets.x"));
  ASSERT_EQ(world->GetAnimationSetList()->GetCount(), 4);
  {
    // The set list's mutex is held for this block, as a job would hold it. The fill request and
    // three frame passes must leave the bar showing its two earlier sets, with Swing current.
    CLockHolder job(&world->GetAnimationSetListMutex());
    m_frame->SendMessage(WM_JOB_FILL_ANIMATION_SETS_COMBO, 0, document);
    for (int pass = 0; pass < 3; ++pass) {
      FramePass(m_frame);
      EXPECT_TRUE(shows(2)) << "pass " << pass;
      EXPECT_EQ(bar->GetCurrentSet(), swing);
    }
  }
  // Once the block has ended and the mutex is released, a single frame pass lists all four sets.
  FramePass(m_frame);
  EXPECT_TRUE(shows(4));
  ASSERT_TRUE(frame->TriggerCommand(ID_ANIMATION_PLAY));
  EXPECT_EQ(bar->GetCurrentSet()->GetAnimationSetState(), CAnimationSet::ePlaying);
}

// A set that a job's deletion takes out of the world leaves the animation
// toolbar at the hand-over, before it is freed, though another job holds the
// world's list and the bar's fill waits for it: the bar lists and plays the
// set that stays.
TEST_F(PanesTest, ASetThatAJobDeletesLeavesTheBarBeforeItIsFreedWhileTheListIsHeld) {
  CDXSplitterFrame* frame = OpenDocument();
  ASSERT_NE(frame, nullptr);
  CAnimationToolBar* bar = frame->GetAnimationToolBar();
  CXFileDataList* world = m_document->GetWorldDataList();
  ASSERT_TRUE(LoadIntoWorld("animation_sets.x"));
  frame->FillAnimationSetsCombo(world);
  CAnimationSet* swing = bar->GetCurrentSet();
  ASSERT_NE(swing, nullptr);
  ASSERT_EQ(bar->GetSetsBox()->GetCount(), 2);
  // The tail of the content frame's list is the root that LoadIntoWorld added for this fixture.
  auto* file = static_cast<CFrame*>(world->GetWorldContentFrame()->GetChildObjectList().GetTail()->GetXfileDataObject());
  CChildObject* swingEntry = nullptr;
  // Finds the child entry of the file's root that holds the bar's current set.
  for (POSITION at = file->GetChildObjectList().GetHeadPosition(); at != NULL;) {
    CChildObject* entry = file->GetChildObjectList().GetNext(at);
    if (entry->GetXfileDataObject() == swing) swingEntry = entry;
  }
  ASSERT_NE(swingEntry, nullptr);
  bool deleted = false;
  // The deletion runs on another thread and is joined at once. It happens off the window thread,
  // before the list is held below.
  std::thread job([&] { deleted = world->DeleteChildObject(swingEntry); });
  job.join();
  ASSERT_TRUE(deleted);
  {
    // With another holder keeping the mutex, a frame pass must already have removed the deleted
    // set from the bar, and the remaining set must play.
    CLockHolder other(&world->GetAnimationSetListMutex());
    FramePass(m_frame);
    frame->OnUpdateCmdUI();
    EXPECT_EQ(bar->GetSetsBox()->GetCount(), 1);
    EXPECT_NE(bar->GetCurrentSet(), swing);
    EXPECT_TRUE(bar->IsWindowVisible());
    ASSERT_TRUE(frame->TriggerCommand(ID_ANIMATION_PLAY));
    ASSERT_NE(bar->GetCurrentSet(), nullptr);
    EXPECT_EQ(bar->GetCurrentSet()->GetAnimationSetState(), CAnimationSet::ePlaying);
  }
  // After the mutex is released, a later pass keeps one set listed and Play enabled.
  FramePass(m_frame);
  frame->OnUpdateCmdUI();
  EXPECT_EQ(bar->GetSetsBox()->GetCount(), 1);
  EXPECT_TRUE(bar->IsButtonEnabled(0));
}

TEST_F(PanesTest, TheThreeDViewWindowSwitchesBetweenOneAndFourViewsKeepingTheCamera) {
  CDXSplitterFrame* documentFrame = OpenDocument();
  ASSERT_NE(documentFrame, nullptr);
  // The new 3D view window becomes the active MDI child, and it is downcast so its layout can be
  // read.
  ASSERT_TRUE(m_frame->TriggerCommand(ID_WINDOW_NEW_3DVIEW));
  auto* frame = DYNAMIC_DOWNCAST(CDX3DChildFrame, m_frame->MDIGetActive());
  ASSERT_NE(frame, nullptr);
  frame->GetWidget()->window()->showMaximized();
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->GetLayout(), CDX3DChildFrame::eOneView);
  // The window title is the document's title followed by " - 3D View".
  EXPECT_STREQ(frame->GetWindowTextString(), m_document->GetTitle() + " - 3D View");
  EXPECT_EQ(ButtonIds(*frame->GetToolBar()).front(), static_cast<UINT>(ID_VIEW_4VIEWS));
  EXPECT_STREQ(frame->GetToolBar()->GetWindowTextString(), "3D View Mode Tool Bar");

  CDXFile3DView* single = frame->GetActive3DView();
  ASSERT_NE(single, nullptr);
  ASSERT_NE(single->GetCamera(), nullptr);
  single->ViewSideViewMinusX();
  // Keeps the camera's placement after the left-side preset, to compare with the top-left pane
  // after the split.
  const D3DXMATRIX placed = single->GetCamera()->GetTransformMatrix(false);

  // ID_VIEW_4VIEWS switches from one view to four, and the update handler then checks its item.
  frame->SendMessage(WM_COMMAND, ID_VIEW_4VIEWS);
  ASSERT_EQ(frame->GetLayout(), CDX3DChildFrame::eFourViews);
  CCmdUI state;
  state.m_nID = ID_VIEW_4VIEWS;
  state.DoUpdate(frame, TRUE);
  EXPECT_EQ(state.m_nCheck, 1);
  std::vector<CDXFile3DView*> panes = PaneViews(frame->GetSplitter());
  ASSERT_EQ(panes.size(), 4u);
  for (CDXFile3DView* pane : panes) ASSERT_NE(pane, nullptr);
  EXPECT_EQ(frame->GetActive3DView(), panes[0]);
  const UINT modes[] = {ID_VIEW_3D_VIEW, ID_VIEW_TOP_VIEW, ID_VIEW_SIDE_VIEW_PLUS_X, ID_VIEW_BOTTOM_VIEW};
  // The four panes, in row-major order, get the 3D, top, side +x and bottom modes.
  for (int at = 0; at < 4; ++at) EXPECT_EQ(panes[static_cast<size_t>(at)]->GetViewMode(), modes[at]) << at;
  D3DXMATRIX kept = panes[0]->GetCamera()->GetTransformMatrix(false);
  // The top-left pane keeps the single view's camera matrix bit for bit, although its mode is
  // reset to the 3D view.
  EXPECT_EQ(0, std::memcmp(&kept, &placed, sizeof kept));

  // A drag of a bar pauses the four panes until it ends.
  DragBar(frame->GetSplitter(), [&] {
    for (CDXFile3DView* pane : panes) EXPECT_TRUE(pane->IsPaused());
  });
  for (CDXFile3DView* pane : panes) EXPECT_FALSE(pane->IsPaused());

  // Back to one view, with the top-left pane's placement.
  panes[0]->ViewTopView();
  const D3DXMATRIX topLeft = panes[0]->GetCamera()->GetTransformMatrix(false);
  // The same command toggles back to one view and drops the splitter.
  frame->SendMessage(WM_COMMAND, ID_VIEW_4VIEWS);
  ASSERT_EQ(frame->GetLayout(), CDX3DChildFrame::eOneView);
  EXPECT_EQ(frame->GetSplitter(), nullptr);
  CDXFile3DView* back = frame->GetActive3DView();
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->GetCamera(), nullptr);
  kept = back->GetCamera()->GetTransformMatrix(false);
  // The single view takes the top-left pane's camera placement, here the top preset, and the 3D
  // view mode.
  EXPECT_EQ(0, std::memcmp(&kept, &topLeft, sizeof kept));
  EXPECT_EQ(back->GetViewMode(), static_cast<UINT>(ID_VIEW_3D_VIEW));

  // The toolbar command hides and shows the bar.
  frame->SendMessage(WM_COMMAND, ID_VIEW_3DVIEW_MODE_TOOLBAR);
  EXPECT_FALSE(frame->GetToolBar()->IsWindowVisible());
  frame->SendMessage(WM_COMMAND, ID_VIEW_3DVIEW_MODE_TOOLBAR);
  EXPECT_TRUE(frame->GetToolBar()->IsWindowVisible());
}

}  // namespace
