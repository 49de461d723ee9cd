// The windows that show a document beside its 3D views: the scene tree, the
// threads list and thread form, the trace view and the lights form.
#include <afxdesktop.h>
#include <appoptions.h>
#include <cameraframe.h>
#include <configfile.h>
#include <d3dx8.h>
#include <document_manager.h>
#include <dx_doc.h>
#include <dx_file_trace_view.h>
#include <dx_file_tree_view.h>
#include <dx_thread.h>
#include <dxwindoweddevice.h>
#include <frame.h>
#include <gtest/gtest.h>
#include <lightframe.h>
#include <lights_form_view.h>
#include <lightsmanager.h>
#include <main_frame.h>
#include <resource.h>
#include <rmxfguid.h>
#include <rootrenderframe.h>
#include <threads_manager.h>
#include <threads_views.h>
#include <vorever.h>
#include <vorever_dll.h>
#include <xfile.h>
#include <xfiledatalist.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../scene/busy_object.h"
#include "desktop_test.h"
#include "geo_test_meshes.h"
#include "program_test.h"
#include "temp_folder.h"

namespace {

// A document whose import job announces a trace file, writes a first line,
// waits until the test lets it go on, then writes a second line and ends.
class CTracingDoc : public CDXDoc {
  DECLARE_DYNCREATE(CTracingDoc)

 public:
  std::string tracePath;
  std::atomic<bool> goOn{false};
  bool InsertXFileObjects(char*, char*, char*, CCameraFrame*, CDXThread* job) override {
    { std::ofstream(tracePath) << "Reading the file\n"; }
    job->TraceFileCreated(tracePath.c_str());
    while (!goOn.load() && job->WaitForThreadPlayingEvent()) Sleep(1);
    {
      std::ofstream trace(tracePath, std::ios::app);
      for (int line = 0; line < 30; ++line) trace << "Frame " << line << " loaded\n";
    }
    job->TraceFileUpdated();
    return true;
  }
};
IMPLEMENT_DYNCREATE(CTracingDoc, CDXDoc)

class DocumentWindowsTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartProgram();
  }
  void TearDown() override {
    m_templates.clear();
    StopProgram();
  }

  // A window of viewClass for document, from a template of the test.
  CView* OpenView(CDocument* document, CRuntimeClass* viewClass) {
    m_templates.push_back(std::make_unique<CMultiDocTemplate>(IDR_TRACEVIEW, RUNTIME_CLASS(CDXDoc),
                                                              RUNTIME_CLASS(CMDIChildWnd), viewClass));
    CFrameWnd* frame = m_templates.back()->CreateNewFrame(document, nullptr);
    if (frame == nullptr) return nullptr;
    m_templates.back()->InitialUpdateFrame(frame, document, TRUE);
    return frame->GetActiveView();
  }
  // A new document (as the "new" command makes it) and a window of the
  // program's docTemplate for it; NULL when either could not be made.
  CFrameWnd* OpenDocumentWindow(CMultiDocTemplate* docTemplate, CDXDoc*& document) {
    document = m_frame->CreateDocument() ? m_frame->GetActiveDXDocument() : nullptr;
    if (document == nullptr) return nullptr;
    CFrameWnd* frame = docTemplate->CreateNewFrame(document, nullptr);
    if (frame != nullptr) docTemplate->InitialUpdateFrame(frame, document, TRUE);
    return frame;
  }
  // A new document with its lights form in a window of its own (frame).
  CZUVidovsFormView* OpenLightsForm(CDXDoc*& document, CZUVidovsFormChildFrame*& frame) {
    CFrameWnd* window = OpenDocumentWindow(GetDirectionalLightsFormViewDocTemplate(), document);
    frame = static_cast<CZUVidovsFormChildFrame*>(window);
    return frame != nullptr ? static_cast<CZUVidovsFormView*>(document->GetLightsFormView()) : nullptr;
  }
  // Ticks or clears a check box of form as a click does.
  static void ClickBox(CWnd* form, int id, bool checked) {
    auto* box = DYNAMIC_DOWNCAST(CButton, form->GetDlgItem(id));
    box->SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
    form->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(box->GetSafeHwnd()));
  }

  std::vector<std::unique_ptr<CMultiDocTemplate>> m_templates;
};

TEST_F(DocumentWindowsTest, TheThreadsViewsAndTheTraceViewFollowAJob) {
  TempFolder folder;
  CMultiDocTemplate docTemplate(IDR_SPLITTERFRAME, RUNTIME_CLASS(CTracingDoc), RUNTIME_CLASS(CMDIChildWnd),
                                RUNTIME_CLASS(CThreadsListView));
  auto* document = static_cast<CTracingDoc*>(docTemplate.OpenDocumentFile(nullptr));
  ASSERT_NE(document, nullptr);
  document->tracePath = folder.Path("import.log");
  CThreadsListView* list = document->GetThreadsListView();
  auto* form = DYNAMIC_DOWNCAST(CThreadFormView, OpenView(document, RUNTIME_CLASS(CThreadFormView)));
  auto* trace = DYNAMIC_DOWNCAST(CDXFileTraceView, OpenView(document, RUNTIME_CLASS(CDXFileTraceView)));
  ASSERT_NE(list, nullptr);
  ASSERT_NE(form, nullptr);
  ASSERT_NE(trace, nullptr);

  // No job: the seven headers, no current job, the form empty and greyed.
  CListCtrl& rows = list->GetListCtrl();
  EXPECT_EQ(rows.GetColumnCount(), 7);
  EXPECT_EQ(rows.GetItemCount(), 0);
  EXPECT_EQ(list->GetCurrentThread(), nullptr);
  EXPECT_FALSE(form->GetDlgItem(IDC_THREAD_TITLE)->IsWindowEnabled());
  EXPECT_STREQ(form->GetDlgItem(IDC_THREAD_TITLE)->GetWindowTextString(), "");
  EXPECT_EQ(trace->GetRichEditCtrl().GetTextLength(), 0);

  document->GetThreadsManager()->InsertXFileObjects(document, "ship", "ship.x", "/none/ship.x", "/none/", nullptr);
  CTypedPtrList<CPtrList, CDXThread*>* jobs = document->GetThreadsManager()->GetThreadList();
  ASSERT_EQ(jobs->GetCount(), 1);
  CDXThread* job = jobs->GetHead();
  // The main frame hands the job's messages to the document.
  document->OnThreadCreated(job);
  ASSERT_EQ(rows.GetItemCount(), 1);
  EXPECT_EQ(list->GetCurrentThread(), job);
  EXPECT_STREQ(rows.GetItemText(0, 0), job->GetThreadType());
  EXPECT_STREQ(form->GetDlgItem(IDC_THREAD_TITLE)->GetWindowTextString(), job->GetThreadTitle());
  EXPECT_TRUE(form->GetDlgItem(IDC_THREAD_TITLE)->IsWindowEnabled());

  // The job announces its own trace at its start; the body then its file.
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return std::string(job->GetTraceFilePath()) == document->tracePath; }));
  document->OnThreadTraceFileCreated(job);
  document->OnReadThreadTraceFile(job);
  EXPECT_EQ(std::string(trace->GetRichEditCtrl().GetText()), "Reading the file\n");
  EXPECT_TRUE(trace->HasOpenTraceFile());

  document->goOn = true;
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return job->ThreadEnded(); }));
  document->OnReadThreadTraceFile(job);
  std::string shown(trace->GetRichEditCtrl().GetText());
  EXPECT_EQ(shown.substr(0, 17), "Reading the file\n");
  EXPECT_NE(shown.find("Frame 29 loaded\n"), std::string::npos);
  EXPECT_GT(shown.size(), 255u);
  // The ended job's file was read to its end and closed.
  EXPECT_FALSE(trace->HasOpenTraceFile());

  document->OnReadThreadInfo(job);
  EXPECT_STREQ(rows.GetItemText(0, 1), "Completed");
  EXPECT_STRNE(rows.GetItemText(0, 5), "");

  // Choosing the job again shows its trace once, not twice.
  list->SetCurrentThread(0);
  EXPECT_EQ(std::string(trace->GetRichEditCtrl().GetText()), shown);
  document->OnCloseDocument();
}

TEST_F(DocumentWindowsTest, TheSceneTreeShowsTheFrameThatAJobSelects) {
  CDXDoc* document = nullptr;
  CFrameWnd* treeFrame = OpenDocumentWindow(GetTreeViewDocTemplate(), document);
  ASSERT_NE(treeFrame, nullptr);
  CDXFileTreeView* tree = document->GetTreeView();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(std::string(treeFrame->GetWindowTextString()), std::string(document->GetTitle()) + " - Tree view");

  CTreeCtrl& items = tree->GetTreeCtrl();
  ASSERT_EQ(items.GetCount(), 1u);
  EXPECT_STREQ(items.GetItemText(items.GetRootItem()), "No frame selected");
  EXPECT_GT(tree->GetLargestItemWidth(), 0u);

  // A job builds a frame with a child below the world's content and selects it.
  CFrame* ship = nullptr;
  std::thread job([&] {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    char shipName[] = "Ship", mastName[] = "Mast";
    ship = new CFrame;
    ship->Initialize(&identity, shipName, CFrame::ePlainFrame, false);
    auto* mast = new CFrame;
    mast->Initialize(&identity, mastName, CFrame::ePlainFrame, false);
    ship->AddChildObject(eOwnedChild, mast, false);
    document->GetWorldContentFrame()->AddChildObject(eOwnedChild, ship, false);
    document->SetSelectedFrameL(ship);
  });
  job.join();
  // The frame loop carries the selection out.
  ASSERT_TRUE(g_testDesktop->WaitFor([&] {
    document->OnSetSelectedFrameRTLIL();
    return tree->GetFrameDisplayed() == ship;
  }));
  HTREEITEM root = items.GetRootItem();
  EXPECT_STREQ(items.GetItemText(root), "Selected frame Ship");
  // The frame's entries show below it, the child frame among them.
  CChildObject* entry = nullptr;
  HTREEITEM child = nullptr;
  for (POSITION at = ship->GetChildObjectList().GetHeadPosition(); at != nullptr;) {
    CChildObject* each = ship->GetChildObjectList().GetNext(at);
    char* name = each->GetXfileDataObject()->GetName();
    if (name != nullptr && std::string(name) == "Mast") entry = each;
  }
  ASSERT_NE(entry, nullptr);
  child = tree->FindItem(entry);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(items.GetParentItem(child), root);
  EXPECT_NE(std::string(items.GetItemText(child)).find("Mast"), std::string::npos) << items.GetItemText(child);

  // A removed entry's item goes, and a second removal of it does nothing.
  UINT count = items.GetCount();
  document->DeleteTreeItem(entry);
  EXPECT_LT(items.GetCount(), count);
  EXPECT_EQ(tree->FindItem(entry), nullptr);
  document->DeleteTreeItem(entry);
  document->ResetTreeDisplayName(entry);
  EXPECT_FALSE(tree->IsChildObject(nullptr));
}

TEST_F(DocumentWindowsTest, TheLightsFormSwitchesCreatesAndDeletesTheWorldsLights) {
  CDXDoc* document = nullptr;
  CZUVidovsFormChildFrame* frame = nullptr;
  CZUVidovsFormView* form = OpenLightsForm(document, frame);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(std::string(frame->GetWindowTextString()), std::string(document->GetTitle()) + " - Lights Manager");
  EXPECT_EQ(frame->GetNavigationToolBar()->GetCount(), 9);
  CLightsManager* lights = document->GetWorldLightsManager();
  auto click = [&](int id, bool checked) { ClickBox(form, id, checked); };
  auto checked = [&](int id) { return DYNAMIC_DOWNCAST(CButton, form->GetDlgItem(id))->GetCheck() == BST_CHECKED; };

  // The boxes show the world's lights.
  EXPECT_EQ(checked(IDC_LIGHT_FROM_FRONT), lights->GetDirectionalLightFromFrontFrame() != nullptr);
  EXPECT_EQ(checked(IDC_AMBIENT_LIGHT_ENABLED), lights->AmbientLightIsEnabled());

  // Unchecking a side destroys its light at once; checking makes it anew.
  click(IDC_LIGHT_FROM_FRONT, false);
  EXPECT_EQ(lights->GetDirectionalLightFromFrontFrame(), nullptr);
  EXPECT_EQ(document->GetConfig()->bLightFromFront, 0);
  click(IDC_LIGHT_FROM_FRONT, true);
  EXPECT_NE(lights->GetDirectionalLightFromFrontFrame(), nullptr);
  EXPECT_EQ(document->GetConfig()->bLightFromFront, 1);
  click(IDC_AMBIENT_LIGHT_ENABLED, false);
  EXPECT_FALSE(lights->AmbientLightIsEnabled());
  click(IDC_AMBIENT_LIGHT_ENABLED, true);
  EXPECT_TRUE(lights->AmbientLightIsEnabled());

  // The navigator makes a light, walks to the end and deletes it again.
  unsigned long before = lights->GetLightsCount();
  form->OnButtonCreate();
  EXPECT_EQ(lights->GetLightsCount(), before + 1);
  EXPECT_STREQ(frame->GetStatusBar()->GetPaneText(0), "A new light is created.");
  form->OnButtonLast();
  CLightFrame* last = form->GetCurrentLightFrame();
  ASSERT_NE(last, nullptr);
  form->OnButtonNext();
  EXPECT_EQ(form->GetCurrentLightFrame(), last);
  EXPECT_STREQ(frame->GetStatusBar()->GetPaneText(0), "The last light is displayed.");
  // Saving keeps the light's direction.
  D3DVECTOR direction = last->GetD3DLight()->Direction;
  form->OnButtonUpdate();
  EXPECT_EQ(last->GetD3DLight()->Direction.z, direction.z);
  form->OnButtonDelete();
  EXPECT_EQ(lights->GetLightsCount(), before);
  EXPECT_STREQ(frame->GetStatusBar()->GetPaneText(0), "The light is successfully deleted");

  // Reset brings the default lights and colours back, in the form and the
  // settings.
  click(IDC_LIGHT_FROM_FRONT, false);
  form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RESET_LIGHTS, BN_CLICKED));
  CONFIGFILE defaults;
  SetDefaultConfigData(defaults);
  EXPECT_EQ(checked(IDC_LIGHT_FROM_FRONT), defaults.bLightFromFront != 0);
  EXPECT_EQ(document->GetConfig()->bLightFromFront, defaults.bLightFromFront);
  EXPECT_EQ(lights->GetDirectionalLightFromFrontFrame() != nullptr, defaults.bLightFromFront != 0);
}

TEST_F(DocumentWindowsTest, ALightThatABoxOrTheResetDestroysLeavesTheNavigator) {
  CDXDoc* document = nullptr;
  CZUVidovsFormChildFrame* frame = nullptr;
  CZUVidovsFormView* form = OpenLightsForm(document, frame);
  ASSERT_NE(form, nullptr);
  CLightsManager* lights = document->GetWorldLightsManager();
  auto click = [&](int id, bool checked) { ClickBox(form, id, checked); };
  // The navigator walks to the light from the front.
  auto showFrontLight = [&] {
    click(IDC_LIGHT_FROM_FRONT, true);
    CLightFrame* front = lights->GetDirectionalLightFromFrontFrame();
    if (front == nullptr) return false;
    form->OnButtonFirst();
    for (unsigned long step = 0; step < lights->GetLightsCount() && form->GetCurrentLightFrame() != front; ++step)
      form->OnButtonNext();
    return form->GetCurrentLightFrame() == front;
  };
  auto enabled = [&](int id) { return form->GetDlgItem(id)->IsWindowEnabled() != FALSE; };

  struct Case {
    const char* name;
    std::function<void()> destroy;
  } cases[] = {
      {"unticked", [&] { click(IDC_LIGHT_FROM_FRONT, false); }},
      {"reset", [&] { form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RESET_LIGHTS, BN_CLICKED)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(showFrontLight());
    EXPECT_TRUE(enabled(IDC_DIFFUSE_RED));
    form->SetLightModifiedFlag(true);
    c.destroy();
    // No light is current and the form shows none.
    EXPECT_EQ(form->GetCurrentLightFrame(), nullptr);
    EXPECT_FALSE(form->IsCurrentLightModified());
    EXPECT_FALSE(enabled(IDC_DIFFUSE_RED));
    EXPECT_FALSE(enabled(IDC_AMBIENT_RED));
    // The settings keep the world's colours.
    D3DCOLORVALUE diffuse, specular, ambient;
    lights->GetLightsColor(diffuse, specular, ambient);
    EXPECT_EQ(document->GetConfig()->cvLightsDiffuse.r, diffuse.r);
    EXPECT_EQ(document->GetConfig()->cvLightsSpecular.g, specular.g);

    // The navigator's steps find no light to act on.
    const unsigned long count = lights->GetLightsCount();
    form->OnButtonNext();
    EXPECT_STREQ(frame->GetStatusBar()->GetPaneText(0), "Failed to display the next light.");
    form->OnButtonPrev();
    EXPECT_STREQ(frame->GetStatusBar()->GetPaneText(0), "Failed to display the previous light.");
    EXPECT_FALSE(form->SaveCurrentLight());
    form->OnButtonDelete();
    EXPECT_STREQ(frame->GetStatusBar()->GetPaneText(0), "Failed to display the current light.");
    EXPECT_EQ(lights->GetLightsCount(), count);
  }
}

// "Reset" while a job holds the root render frame, which refers to every
// light: the world keeps its lights, whole, and the form goes on showing
// them, its navigator's light included, as the settings keep them. Once the
// root is free, the views draw those lights and "Reset" brings the defaults.
TEST_F(DocumentWindowsTest, AResetWhileAJobHoldsTheRootKeepsTheLightsThatTheFormShows) {
  CDXDoc* document = nullptr;
  CZUVidovsFormChildFrame* frame = nullptr;
  CZUVidovsFormView* form = OpenLightsForm(document, frame);
  ASSERT_NE(form, nullptr);
  CLightsManager* lights = document->GetWorldLightsManager();
  auto checked = [&](int id) { return DYNAMIC_DOWNCAST(CButton, form->GetDlgItem(id))->GetCheck() == BST_CHECKED; };
  CONFIGFILE defaults;
  SetDefaultConfigData(defaults);
  // A light from the side that the defaults leave dark, shown by the
  // navigator.
  const int side = defaults.bLightFromFront ? IDC_LIGHT_FROM_BACK : IDC_LIGHT_FROM_FRONT;
  ClickBox(form, side, true);
  CLightFrame* added = side == IDC_LIGHT_FROM_FRONT ? static_cast<CLightFrame*>(lights->GetDirectionalLightFromFrontFrame())
                                                    : lights->GetDirectionalLightFromBackFrame();
  ASSERT_NE(added, nullptr);
  form->OnButtonLast();
  for (unsigned long step = 0; step < lights->GetLightsCount() && form->GetCurrentLightFrame() != added; ++step)
    form->OnButtonPrev();
  ASSERT_EQ(form->GetCurrentLightFrame(), added);
  const unsigned long count = lights->GetLightsCount();
  const CONFIGFILE before = *document->GetConfig();
  {
    scene_test::CBusyObject job(document->GetWorldDataList()->GetRenderFrame());
    form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RESET_LIGHTS, BN_CLICKED));
  }
  EXPECT_EQ(lights->GetLightsCount(), count);
  EXPECT_EQ(side == IDC_LIGHT_FROM_FRONT ? static_cast<CLightFrame*>(lights->GetDirectionalLightFromFrontFrame())
                                         : lights->GetDirectionalLightFromBackFrame(),
            added);
  EXPECT_TRUE(checked(side));
  EXPECT_EQ(form->GetCurrentLightFrame(), added);
  EXPECT_EQ(document->GetConfig()->bLightFromFront, before.bLightFromFront);
  EXPECT_EQ(document->GetConfig()->bLightFromBack, before.bLightFromBack);
  // The views draw the world's lights.
  AfxNoteActivity();
  FramePass(m_frame);

  form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RESET_LIGHTS, BN_CLICKED));
  EXPECT_FALSE(checked(side));
  EXPECT_EQ(form->GetCurrentLightFrame(), nullptr);
  EXPECT_EQ(lights->GetDirectionalLightFromFrontFrame() != nullptr, defaults.bLightFromFront != 0);
  EXPECT_EQ(lights->GetDirectionalLightFromBackFrame() != nullptr, defaults.bLightFromBack != 0);
  AfxNoteActivity();
  FramePass(m_frame);
}

// One document with two lights forms, one in its tool pane and one in a
// window of its own: a light that one of them destroys, by its box or by its
// navigator, leaves the navigator of the other too.
TEST_F(DocumentWindowsTest, ALightThatOneFormDestroysLeavesTheNavigatorOfTheOtherForm) {
  CDXDoc* document = m_frame->CreateDocument() ? m_frame->GetActiveDXDocument() : nullptr;
  ASSERT_NE(document, nullptr);
  CDXSplitterFrame* splitter = document->GetSplitterFrame();
  ASSERT_NE(splitter, nullptr);
  ASSERT_TRUE(splitter->TriggerCommand(ID_TOOLS_LIGHTS_MANAGER));
  CZUVidovsFormView* inPane = document->GetLightsFormView();
  ASSERT_NE(inPane, nullptr);
  splitter->SendMessage(WM_COMMAND, ID_VIEW_LIGHTS_MANAGER);
  CZUVidovsFormView* inWindow = document->GetLightsFormView();
  ASSERT_NE(inWindow, nullptr);
  ASSERT_NE(inWindow, inPane);
  CLightsManager* lights = document->GetWorldLightsManager();
  // The navigator of form walks to the light from the front.
  auto showFrontLight = [&](CZUVidovsFormView* form) {
    CLightFrame* front = lights->GetDirectionalLightFromFrontFrame();
    form->OnButtonFirst();
    for (unsigned long step = 0; step < lights->GetLightsCount() && form->GetCurrentLightFrame() != front; ++step)
      form->OnButtonNext();
    return front != nullptr && form->GetCurrentLightFrame() == front;
  };

  struct Case {
    const char* name;
    CZUVidovsFormView* acting;
    CZUVidovsFormView* other;
    bool byNavigator;
  } cases[] = {{"the pane's box", inPane, inWindow, false},
               {"the window's box", inWindow, inPane, false},
               {"the window's navigator", inWindow, inPane, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClickBox(c.acting, IDC_LIGHT_FROM_FRONT, true);
    ASSERT_TRUE(showFrontLight(c.other));
    if (c.byNavigator) {
      ASSERT_TRUE(showFrontLight(c.acting));
      c.acting->OnButtonDelete();
    } else {
      ClickBox(c.acting, IDC_LIGHT_FROM_FRONT, false);
    }
    ASSERT_EQ(lights->GetDirectionalLightFromFrontFrame(), nullptr);
    EXPECT_EQ(c.other->GetCurrentLightFrame(), nullptr);
    EXPECT_FALSE(c.other->GetDlgItem(IDC_DIFFUSE_RED)->IsWindowEnabled());
    // Its navigator finds no light to step from.
    const unsigned long count = lights->GetLightsCount();
    c.other->OnButtonNext();
    c.other->OnButtonPrev();
    c.other->OnButtonDelete();
    EXPECT_EQ(c.other->GetCurrentLightFrame(), nullptr);
    EXPECT_EQ(lights->GetLightsCount(), count);
  }
}

// A job deletes the light that the lights form shows: the form and every
// other watcher of the lights belong to the main thread, which tells them,
// once, when the document takes the job's deletion over; until then the
// light stays whole and the form goes on showing it.
TEST_F(DocumentWindowsTest, AJobsDeletionOfTheShownLightReachesTheLightsWatchersOnTheMainThread) {
  CDXDoc* document = nullptr;
  CZUVidovsFormChildFrame* frame = nullptr;
  CZUVidovsFormView* form = OpenLightsForm(document, frame);
  ASSERT_NE(form, nullptr);
  CLightsManager* lights = document->GetWorldLightsManager();
  CXFileDataList* world = document->GetWorldDataList();
  // Each call with the thread it came on.
  struct CTold : CLightsManager::ILightWatcher {
    std::mutex lock;
    std::vector<std::pair<CLightFrame*, std::thread::id>> calls;
    void LightGoing(CLightFrame* light) override {
      std::lock_guard<std::mutex> guard(lock);
      calls.emplace_back(light, std::this_thread::get_id());
    }
    size_t Count() {
      std::lock_guard<std::mutex> guard(lock);
      return calls.size();
    }
  } told;
  lights->AddLightWatcher(&told);
  struct SCase {
    const char* name;
    std::function<void(CLightFrame*)> deletion;
  } cases[] = {
      {"its render frame", [&](CLightFrame* light) { world->DeleteWorldRenderFrame(light, false); }},
      {"an object of the world", [&](CLightFrame* light) { world->DeleteWorldObject(light); }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClickBox(form, IDC_LIGHT_FROM_FRONT, true);
    CLightFrame* front = lights->GetDirectionalLightFromFrontFrame();
    ASSERT_NE(front, nullptr);
    form->OnButtonFirst();
    for (unsigned long step = 0; step < lights->GetLightsCount() && form->GetCurrentLightFrame() != front; ++step)
      form->OnButtonNext();
    ASSERT_EQ(form->GetCurrentLightFrame(), front);
    told.calls.clear();

    std::thread job([&] { c.deletion(front); });
    job.join();
    EXPECT_EQ(lights->GetDirectionalLightFromFrontFrame(), nullptr);
    EXPECT_EQ(told.Count(), 0u) << "a watcher was told on the job's thread";
    EXPECT_EQ(form->GetCurrentLightFrame(), front);
    EXPECT_STREQ(front->GetName(), "DirectionalLightFrame") << "kept whole until the windows let go of it";

    ASSERT_TRUE(g_testDesktop->WaitFor([&] { return told.Count() != 0; }));
    g_testDesktop->PumpMessages();
    ASSERT_EQ(told.Count(), 1u);
    EXPECT_EQ(told.calls[0].first, front);
    EXPECT_EQ(told.calls[0].second, std::this_thread::get_id());
    EXPECT_EQ(form->GetCurrentLightFrame(), nullptr);
    EXPECT_FALSE(form->GetDlgItem(IDC_DIFFUSE_RED)->IsWindowEnabled());
  }
  lights->RemoveLightWatcher(&told);
}

// A light of the manager that is a top-level object of the world, which the
// root render frame refers to: its render frame's deletion takes the reference alone,
// and the light, which stays in the world, leaves the render hierarchy and
// the manager. The lights form and the document let go of it as of a frame
// that goes: the navigator, the selection and a request to select it.
TEST_F(DocumentWindowsTest, ALightThatLeavesTheRenderHierarchyLeavesTheLightsFormAndTheDocument) {
  CDXDoc* document = nullptr;
  CZUVidovsFormChildFrame* frame = nullptr;
  CZUVidovsFormView* form = OpenLightsForm(document, frame);
  ASSERT_NE(form, nullptr);
  CLightsManager* lights = document->GetWorldLightsManager();
  CXFileDataList* world = document->GetWorldDataList();
  D3DLIGHT8 properties{};
  properties.Type = D3DLIGHT_DIRECTIONAL;
  properties.Direction = {0, 0, 1};
  auto* light = new CDirectionalLightFrame;
  ASSERT_TRUE(light->Initialize(&properties, CLightsManager::FindFreeLightIndex(&g_lightIndices),
                                const_cast<char*>("TopLevelLight"), false));
  world->AddTail(light);
  CFrame* root = world->GetRenderFrame();
  ASSERT_TRUE(root->AddChildObject(eReferenceChild, light, false));
  light->BuildRenderFrameHierarchy(root, false);
  ASSERT_TRUE(lights->AddLightToMap(light));
  form->OnButtonLast();
  ASSERT_EQ(form->GetCurrentLightFrame(), light);
  {
    CMutexLock lock(*document->GetSelectedFrameMutex(), true, false);
    ASSERT_TRUE(document->SetSelectedFrame(light, true));
  }
  document->RequestSetSelectedFrame(light);

  EXPECT_TRUE(world->DeleteWorldRenderFrame(light, false));
  CLightFrame* each = nullptr;
  for (lights->GetFirstLight(each); each != nullptr; lights->GetNextLight(each, each)) EXPECT_NE(each, light);
  EXPECT_EQ(form->GetCurrentLightFrame(), nullptr);
  EXPECT_EQ(document->GetSelectedFrame(), nullptr);
  // The frame loop's request selects nothing that has left.
  document->SetSelectedFrameRTLIL();
  EXPECT_EQ(document->GetSelectedFrame(), nullptr);
  EXPECT_STREQ(light->GetName(), "TopLevelLight");
}

TEST_F(DocumentWindowsTest, TheTreesDeletionsTakeTheItemsAndTheReferencesOfWhatTheyDelete) {
  CDXDoc* document = nullptr;
  ASSERT_NE(OpenDocumentWindow(GetTreeViewDocTemplate(), document), nullptr);
  CDXFileTreeView* tree = document->GetTreeView();
  ASSERT_NE(tree, nullptr);
  CTreeCtrl& items = tree->GetTreeCtrl();

  // Ship holds Mast, a reference to Mast just after it, and Sail; the tree
  // shows Ship once the frame loop has carried its selection out.
  struct SShip {
    CFrame* ship = nullptr;
    CFrame* mast = nullptr;
  };
  auto showShip = [&] {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    char shipName[] = "Ship", mastName[] = "Mast", sailName[] = "Sail";
    SShip made;
    made.ship = new CFrame;
    made.ship->Initialize(&identity, shipName, CFrame::ePlainFrame, false);
    made.mast = new CFrame;
    made.mast->Initialize(&identity, mastName, CFrame::ePlainFrame, false);
    auto* sail = new CFrame;
    sail->Initialize(&identity, sailName, CFrame::ePlainFrame, false);
    made.ship->AddChildObject(eOwnedChild, made.mast, false);
    made.ship->AddChildObject(eReferenceChild, made.mast, false);
    made.ship->AddChildObject(eOwnedChild, sail, false);
    document->GetWorldContentFrame()->AddChildObject(eOwnedChild, made.ship, false);
    document->SetSelectedFrameL(made.ship);
    EXPECT_TRUE(g_testDesktop->WaitFor([&] {
      document->OnSetSelectedFrameRTLIL();
      return tree->GetFrameDisplayed() == made.ship;
    }));
    return made;
  };
  // The entries of frame whose object is object, owned or referred to.
  auto entriesOf = [](CFrame* frame, CXFileDataObject* object) {
    std::vector<CChildObject*> found;
    for (POSITION at = frame->GetChildObjectList().GetHeadPosition(); at != nullptr;) {
      CChildObject* each = frame->GetChildObjectList().GetNext(at);
      if (each->GetXfileDataObject() == object) found.push_back(each);
    }
    return found;
  };
  auto owned = [&](const SShip& ship) {
    for (CChildObject* entry : entriesOf(ship.ship, ship.mast))
      if (!entry->IsReference()) return entry;
    return static_cast<CChildObject*>(nullptr);
  };
  auto reference = [&](const SShip& ship) {
    for (CChildObject* entry : entriesOf(ship.ship, ship.mast))
      if (entry->IsReference()) return entry;
    return static_cast<CChildObject*>(nullptr);
  };

  {
    SCOPED_TRACE("the mast while an object of the world that it needs is busy");
    SShip ship = showShip();
    CChildObject* mast = owned(ship);
    CChildObject* link = reference(ship);
    const UINT before = items.GetCount();
    // Every object of the world that the deletion needs: those above the
    // mast through owned entries from the top-level objects, and those whose
    // lists name the mast or what it owns.
    std::vector<CXFileDataObject*> going;
    std::function<void(CXFileDataObject*)> gather = [&](CXFileDataObject* object) {
      going.push_back(object);
      for (POSITION at = object->GetChildObjectList().GetHeadPosition(); at != nullptr;) {
        CChildObject* each = object->GetChildObjectList().GetNext(at);
        if (each->GetXfileDataObject() != nullptr && !each->IsReference()) gather(each->GetXfileDataObject());
      }
    };
    gather(ship.mast);
    std::vector<CXFileDataObject*> holders;
    std::vector<CXFileDataObject*> path;
    std::function<void(CXFileDataObject*)> walk = [&](CXFileDataObject* object) {
      if (object == ship.mast) {
        for (CXFileDataObject* above : path)
          if (std::find(holders.begin(), holders.end(), above) == holders.end()) holders.push_back(above);
        return;
      }
      if (std::find(going.begin(), going.end(), object) != going.end()) return;
      path.push_back(object);
      bool names = false;
      for (POSITION at = object->GetChildObjectList().GetHeadPosition(); at != nullptr;) {
        CChildObject* each = object->GetChildObjectList().GetNext(at);
        CXFileDataObject* child = each->GetXfileDataObject();
        if (child == nullptr) continue;
        names = names || std::find(going.begin(), going.end(), child) != going.end();
        if (!each->IsReference()) walk(child);
      }
      path.pop_back();
      if (names && std::find(holders.begin(), holders.end(), object) == holders.end()) holders.push_back(object);
    };
    CXFileDataList* world = document->GetWorldDataList();
    for (POSITION at = world->GetHeadPosition(); at != nullptr;) walk(world->GetNext(at));
    ASSERT_GE(holders.size(), 5u);
    // The world refuses the deletion whole, and the tree keeps every item.
    for (CXFileDataObject* holder : holders) {
      SCOPED_TRACE(std::string("busy: ") + holder->GetTemplateName() + " " + (holder->GetName() ? holder->GetName() : ""));
      {
        scene_test::CBusyObject busy(holder);
        EXPECT_FALSE(tree->DeleteChildObject(tree->FindItem(mast)));
      }
      EXPECT_EQ(items.GetCount(), before);
      EXPECT_NE(tree->FindItem(mast), nullptr);
      EXPECT_NE(tree->FindItem(link), nullptr);
      EXPECT_EQ(owned(ship), mast);
      EXPECT_EQ(reference(ship), link);
    }
  }
  {
    SCOPED_TRACE("the mast");
    SShip ship = showShip();
    CChildObject* mast = owned(ship);
    CChildObject* link = reference(ship);
    ASSERT_NE(tree->FindItem(mast), nullptr);
    ASSERT_NE(tree->FindItem(link), nullptr);
    const UINT before = items.GetCount();
    EXPECT_TRUE(tree->DeleteChildObject(tree->FindItem(mast)));
    // The mast's item with its transform's, and the reference's.
    EXPECT_EQ(items.GetCount(), before - 3);
    EXPECT_EQ(tree->FindItem(mast), nullptr);
    EXPECT_EQ(tree->FindItem(link), nullptr);
    EXPECT_TRUE(entriesOf(ship.ship, ship.mast).empty());
  }
  {
    SCOPED_TRACE("the selected reference");
    SShip ship = showShip();
    HTREEITEM link = tree->FindItem(reference(ship));
    ASSERT_NE(link, nullptr);
    const UINT before = items.GetCount();
    tree->SetSelectedItemData(link);
    EXPECT_TRUE(tree->DeleteSelectedObject());
    EXPECT_EQ(items.GetCount(), before - 1);
    EXPECT_EQ(reference(ship), nullptr);
    EXPECT_NE(owned(ship), nullptr);
    EXPECT_NE(tree->FindItem(owned(ship)), nullptr);
  }
  {
    SCOPED_TRACE("the selected frame, whose mast a sibling refers to");
    SShip ship = showShip();
    tree->SetSelectedItemData(items.GetRootItem());
    EXPECT_TRUE(tree->IsSelected(CTreeNode::eDataObject));
    // The frame is no top-level object of the world: its entries go, it
    // stays where it hangs, with a transform made again, the identity.
    EXPECT_FALSE(tree->DeleteSelectedObject());
    EXPECT_EQ(items.GetCount(), 0u);
    CChildObjectList& left = ship.ship->GetChildObjectList();
    ASSERT_EQ(left.GetCount(), 1);
    EXPECT_TRUE(left.GetHead()->GetXfileDataObject()->IsATemplateGUID(&TID_D3DRMFrameTransformMatrix));
    EXPECT_EQ(tree->GetFrameDisplayed(), nullptr);
  }
}

// What the selection hangs below its frame, the handle and a picked vertex's
// sphere, a pick on the main thread frees at once: their items leave the
// scene tree first, whether the tree is built again at the next frame (the
// pick selected something else) or not (the frame it shows stays the
// document's selection). Each road starts from the grid's connectivity
// frame, selected with its handle and a vertex's sphere and shown in the
// tree with the sphere's item chosen; the tree's deletion of its chosen item
// then reads nothing freed.
TEST_F(DocumentWindowsTest, WhatAPickFreesBelowTheSelectionLeavesTheSceneTreeFirst) {
  CDXDoc* document = nullptr;
  ASSERT_NE(OpenDocumentWindow(GetTreeViewDocTemplate(), document), nullptr);
  CDXFileTreeView* tree = document->GetTreeView();
  ASSERT_NE(tree, nullptr);
  CCameraFrame* camera = document->GetMasterCamera();
  ASSERT_NE(camera, nullptr);
  CXFileDataList* world = document->GetWorldDataList();
  TempFolder folder;
  WriteGridXFile(folder.Path("grid.x"), 4);
  auto* source = new CFrame;
  source->Initialize(nullptr, const_cast<char*>("Source"), CFrame::ePlainFrame, false);
  world->GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, source, false);
  CXFile loader;
  ASSERT_TRUE(loader.LoadXfile(folder.Path("grid.x").c_str(), source, *world, nullptr, nullptr));
  source->ComputeBoundingObjectsHierarchy(false, false, false);
  source->ComputeAncestorsBoundingObjects(false, false, false);
  ASSERT_TRUE(document->CreateConnectivityMeshFrame(source, nullptr, nullptr));
  CFrame* grid = document->GetSelectedFrame();
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->GetFrameType(), CFrame::eConnectivityMeshFrame);
  DISPLAYOPTIONS options = document->GetDisplayOptions();
  options.vertexHandlePickMode = 3;
  document->SetDisplayOptions(options);

  // A point of a grid's plane in the world.
  auto onGrid = [](CFrame* frame, int x, int y) {
    D3DXVECTOR3 at(static_cast<float>(x), static_cast<float>(y), 0), placed;
    D3DXMATRIX transform = frame->ComputeWorldTransform(false);
    D3DXVec3TransformCoord(&placed, &at, &transform);
    return placed;
  };
  const D3DXVECTOR3 centre = onGrid(grid, 2, 2), sourceCentre = onGrid(source, 2, 2);
  // A press of the button in the view, as the view's camera makes it, along
  // the ray towards target; without one, a ray that meets nothing.
  auto click = [&](const D3DXVECTOR3* target) {
    D3DXVECTOR3 ray(0, 1, 0.01f);
    if (target != nullptr) {
      D3DXMATRIX cameraWorld = camera->ComputeWorldTransform(false);
      D3DXMATRIX view = camera->ComputeViewTransform(&cameraWorld, false);
      D3DXVec3TransformCoord(&ray, target, &view);
    }
    CMutexLock lock(*document->GetSelectedFrameMutex(), true);
    ASSERT_TRUE(lock.IsHeld());
    world->CreateHitList(camera, &ray, true);
    document->SetSelectedFrame(world->GetSelectedNonHandleFrame(), true);
  };
  // A ray through a vertex of the selected grid meets its handle too, in
  // whose box the flat grid lies: which of the two the pick takes is a
  // matter of rounding, so the vertices are tried in turn until the world
  // selects one other than other.
  auto pickVertex = [&](CGeoVertex* other) {
    for (int x = 0; x <= 4; ++x)
      for (int y = 0; y <= 4; ++y) {
        const D3DXVECTOR3 vertex = onGrid(grid, x, y);
        click(&vertex);
        if (world->GetSelectedVertex() != nullptr && world->GetSelectedVertex() != other) return;
      }
  };
  // The entry of the first frame of kind below frame.
  auto entryOf = [](CFrame* frame, CFrame::EFrameType kind) {
    for (POSITION at = frame->GetChildObjectList().GetHeadPosition(); at != nullptr;) {
      CChildObject* entry = frame->GetChildObjectList().GetNext(at);
      CXFileDataObject* object = entry->GetXfileDataObject();
      if (object != nullptr && object->IsAFrame() && static_cast<CFrame*>(object)->GetFrameType() == kind)
        return entry;
    }
    return static_cast<CChildObject*>(nullptr);
  };

  CGeoVertex* picked = nullptr;
  const struct {
    const char* name;
    std::function<void()> road;
    bool handleGoes;
    // What the world selects then, and what the tree shows once the frame
    // loop has passed.
    CFrame* selected;
    CFrame* shown;
  } roads[] = {
      {"a pick that meets nothing", [&] { click(nullptr); }, true, nullptr, nullptr},
      {"a pick of another frame", [&] { click(&sourceCentre); }, true, source, source},
      {"a miss, then the same frame picked again before the next frame",
       [&] {
         click(nullptr);
         click(&centre);
       },
       true, grid, grid},
      {"the world's previous object (the document's selection stays)",
       [&] { m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_PREVIOUS_WORLD_OBJECT, 0), 0); }, true, source, grid},
      {"another vertex of the same frame", [&] { pickVertex(picked); }, false, grid, grid},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    const D3DXVECTOR3 eye = centre + D3DXVECTOR3(0, 0, 5), up(0, 1, 0);
    camera->SetTransformMatrix(&eye, &centre, &up, true, false);
    click(nullptr);
    // A sphere grows the grid's box, which stays grown once the sphere has
    // gone: computed again, it gives the next handle the grid's flat box.
    grid->ComputeBoundingObjectsHierarchy(false, false, false);
    click(&centre);
    pickVertex(nullptr);
    picked = world->GetSelectedVertex();
    ASSERT_NE(picked, nullptr);
    ASSERT_EQ(world->GetSelectedNonHandleFrame(), grid);
    ASSERT_NE(grid->GetDynamicObjectsRootFrame(), nullptr);
    CChildObject* handle = entryOf(grid, CFrame::eFrameHandle);
    CChildObject* sphere = entryOf(grid->GetDynamicObjectsRootFrame(), CFrame::eVertexHandleFrame);
    document->ProcessRequestsRTLIL();
    tree->RefreshTree();
    ASSERT_EQ(tree->GetFrameDisplayed(), grid);
    ASSERT_NE(tree->FindItem(handle), nullptr);
    ASSERT_NE(tree->FindItem(sphere), nullptr);
    tree->SetSelectedItemData(tree->FindItem(sphere));

    road.road();
    ASSERT_EQ(world->GetSelectedNonHandleFrame(), road.selected);
    ASSERT_NE(world->GetSelectedVertex(), picked);
    EXPECT_EQ(tree->FindItem(sphere), nullptr);
    EXPECT_EQ(tree->FindItem(handle) == nullptr, road.handleGoes);
    EXPECT_FALSE(tree->DeleteSelectedObject());
    document->ProcessRequestsRTLIL();
    EXPECT_EQ(tree->GetFrameDisplayed(), road.shown);
  }
}

}  // namespace
