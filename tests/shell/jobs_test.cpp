// The document's jobs as the user runs them: import, the progressive and the
// connectivity roads, export, do-it-all and a dropped file, with the file
// dialogs answered by the test.
#include <afxdesktop.h>
#include <animation.h>
#include <animation_toolbar.h>
#include <appoptions.h>
#include <batchmode.h>
#include <configfile.h>
#include <cameraframe.h>
#include <document_manager.h>
#include <dx_3d_child_frame.h>
#include <dx_doc.h>
#include <dx_file_dialogs.h>
#include <dx_file_trace_view.h>
#include <dx_splitter_frame.h>
#include <dx_thread.h>
#include <dxwindoweddevice.h>
#include <frame.h>
#include <garbagelist.h>
#include <gtest/gtest.h>
#include <main_frame.h>
#include <reduction_methods_form.h>
#include <resource.h>
#include <threads_manager.h>
#include <vorever.h>
#include <vorever_dll.h>
#include <xfile.h>
#include <xfiledatalist.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../scene/busy_object.h"
#include "desktop_test.h"
#include "program_test.h"
#include "geo_test_meshes.h"
#include "material_lists.h"
#include "parked_thread.h"
#include "temp_folder.h"

namespace {

// A closed sphere in a frame, as a text .x file.
void WriteSphereFile(const std::string& path, DWORD stacks, DWORD slices) {
  const SGeoTestMesh mesh = MakeSphereMesh(stacks, slices);
  std::ofstream out(path);
  out << "xof 0302txt 0032\nFrame ball {\n Mesh sphere {\n  " << mesh.vertices.size() << ";\n";
  for (size_t i = 0; i < mesh.vertices.size(); ++i)
    out << "  " << mesh.vertices[i].x << ";" << mesh.vertices[i].y << ";" << mesh.vertices[i].z
        << (i + 1 < mesh.vertices.size() ? ";,\n" : ";;\n");
  WriteXMeshFaces(out, mesh);
  out << " }\n}\n";
}

// The scene frames that hang directly below a frame (cameras and the
// world's own frames left out).
std::vector<CFrame*> ChildFrames(CFrame* parent) {
  std::vector<CFrame*> frames;
  POSITION pos = parent->GetChildObjectList().GetHeadPosition();
  while (CFrame* frame = parent->GetNextFrame(pos, false, true)) {
    const CFrame::EFrameType type = frame->GetFrameType();
    if (type == CFrame::ePlainFrame || type == CFrame::eConnectivityMeshFrame || type == CFrame::eDXMeshFrame ||
        type == CFrame::eDXPMeshFrame) {
      if (std::strcmp(frame->GetName(), "WorldSeedFrame") != 0) frames.push_back(frame);
    }
  }
  return frames;
}

// The system as the host starts it, with Direct3D meshes loaded from .x
// files (the progressive road needs them).
class JobsTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartProgram();
    m_savedLoadDXMeshes = g_appOptions.bLoadDXMeshes;
    m_savedFormat = g_appOptions.dwXFileFormat;
    m_savedLoadingMethod = g_appOptions.dw3dsLoadingMethod;
    g_appOptions.bLoadDXMeshes = 1;
    m_sphere = m_folder.Path("ball.x");
    WriteSphereFile(m_sphere, 10, 16);
  }
  void TearDown() override {
    AfxSetModalDialogHook(nullptr);
    StopProgram();
    g_appOptions.bLoadDXMeshes = m_savedLoadDXMeshes;
    g_appOptions.dwXFileFormat = m_savedFormat;
    g_appOptions.dw3dsLoadingMethod = m_savedLoadingMethod;
  }

  // The file dialogs that follow are answered with path; an empty path
  // cancels them.
  static void AnswerFileDialogs(const std::string& path) {
    AfxSetModalDialogHook([path](CDialog* dialog) {
      auto* file = DYNAMIC_DOWNCAST(CFileDialog, dialog);
      if (file == nullptr) return;
      if (path.empty()) {
        file->EndDialog(IDCANCEL);
        return;
      }
      file->SetPathName(path.c_str());
      file->EndDialog(IDOK);
    });
  }

  // Runs the frame loop until no job of the document runs.
  bool WaitForJobs(CDXDoc* document) {
    return g_testDesktop->WaitFor(
        [&] {
          try {
            m_frame->RenderAllSurfaces(true);
          } catch (char*) {
          } catch (const char*) {
          }
          return !document->GetThreadsManager()->ActiveThread();
        },
        120000);
  }

  CDXThread* LastJob(CDXDoc* document) { return document->GetThreadsManager()->GetThreadList()->GetHead(); }

  // Runs the frame loop until the jobs of a round of two jobs at once have
  // ended. Jobs that wait for each other's locks never end and cannot be
  // stopped: after the limit the process ends with the failure, rather
  // than wait for them for good when the document closes.
  void EndRound(CDXDoc* document, int round) {
    if (WaitForJobs(document)) return;
    std::fprintf(stderr, "round %d: the jobs wait for each other for good\n", round);
    std::fflush(stderr);
    std::_Exit(1);
  }

  // Imports path through the import command into a new document.
  CDXDoc* ImportThroughCommand(const std::string& path) {
    AnswerFileDialogs(path);
    EXPECT_TRUE(m_frame->TriggerCommand(ID_INSERT_3DOBJECT_FROM_FILE));
    CDXDoc* document = m_frame->GetActiveDXDocument();
    if (document == nullptr) return nullptr;
    EXPECT_TRUE(WaitForJobs(document));
    return document;
  }

  // Runs a command of a menu or toolbar and waits for the job it starts.
  void RunCommand(CDXDoc* document, UINT id) {
    EXPECT_TRUE(m_frame->TriggerCommand(id)) << id;
    EXPECT_TRUE(WaitForJobs(document));
  }
  // The same for a command that no menu or toolbar shows.
  void SendCommand(CDXDoc* document, UINT id) {
    m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    EXPECT_TRUE(WaitForJobs(document));
  }

  // What the overlay of the master camera shows of the frame it views.
  static std::string OverlayTriangles(CDXDoc* document) {
    CString triangles, vertices, kind, percent;
    CCameraFrame* camera = document->GetMasterCamera();
    if (camera == nullptr || !camera->GetViewAllFrameMetrics(triangles, vertices, kind, percent, false)) return "";
    return static_cast<LPCSTR>(triangles);
  }

  TempFolder m_folder;
  std::string m_sphere;
  BYTE m_savedLoadDXMeshes = 0;
  DWORD m_savedFormat = 0;
  DWORD m_savedLoadingMethod = 0;
};

TEST_F(JobsTest, AnImportedXFileStandsSelectedAndFramedWithItsTriangleCount) {
  const std::string path = std::string(VOREVER_FIXTURES) + "/mesh_cube_two_materials.x";
  CDXDoc* document = ImportThroughCommand(path);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
  EXPECT_STREQ(document->GetTitle(), "mesh_cube_two_materials.x");
  CFrame* frame = document->GetSelectedFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_STREQ(frame->GetName(), "mesh_cube_two_materials.x");
  EXPECT_EQ(document->GetLastWorkedFrame(), frame);
  EXPECT_EQ(document->GetMasterCamera()->GetViewAllFrame(), frame);
  EXPECT_EQ(SummarizeScene(frame).triangles, 12u);
  EXPECT_EQ(OverlayTriangles(document), "12 triangles");
  // The next import starts in the file's folder.
  EXPECT_STREQ(g_appOptions.szImportFolder, (std::string(VOREVER_FIXTURES) + "/").c_str());
}

TEST_F(JobsTest, A3dsFileImportsDirectlyAndThroughTheConverter) {
  // The .3ds file is the sphere exported by the export command.
  CDXDoc* source = ImportThroughCommand(m_sphere);
  ASSERT_NE(source, nullptr);
  const DWORD triangles = SummarizeScene(source->GetSelectedFrame()).triangles;
  ASSERT_GT(triangles, 0u);
  const std::string exported = m_folder.Path("ball.3ds");
  AnswerFileDialogs(exported);
  RunCommand(source, ID_EXPORT_3DOBJECT);
  ASSERT_TRUE(std::filesystem::exists(exported));

  for (DWORD method : {0u, 1u}) {
    SCOPED_TRACE(method == 0 ? "direct" : "converter");
    g_appOptions.dw3dsLoadingMethod = method;
    CDXDoc* document = ImportThroughCommand(exported);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
    CFrame* frame = document->GetSelectedFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(SummarizeScene(frame).triangles, triangles);
    EXPECT_EQ(document->GetMasterCamera()->GetViewAllFrame(), frame);
  }
}

// Two documents import a malformed .3ds file each through the converter at
// the same time: both convert with the main frame's converter, and each job
// says why its own file failed, naming it and not the other.
TEST_F(JobsTest, TwoDocumentsConvertingA3dsFileAtOnceEachSayWhyTheirOwnFileFailed) {
  g_appOptions.dw3dsLoadingMethod = 1;
  std::vector<CDXDoc*> documents;
  std::vector<std::string> paths;
  for (const char* name : {"first.3ds", "second.3ds"}) {
    paths.push_back(m_folder.Path(name));
    std::ofstream(paths.back()) << "not a 3D Studio file: " << name;
    ASSERT_TRUE(m_frame->CreateDocument());
    documents.push_back(m_frame->GetActiveDXDocument());
    ASSERT_NE(documents.back(), nullptr);
  }
  for (size_t at = 0; at < documents.size(); ++at) {
    std::string path = paths[at];
    const std::string name = std::filesystem::path(path).filename().string();
    documents[at]->Insert3dObjectFromFile(const_cast<char*>(name.c_str()), const_cast<char*>(name.c_str()),
                                          path.data(), const_cast<char*>(m_folder.Path().c_str()), "3ds");
  }
  for (size_t at = 0; at < documents.size(); ++at) {
    SCOPED_TRACE(paths[at]);
    ASSERT_TRUE(WaitForJobs(documents[at]));
    CDXThread* job = LastJob(documents[at]);
    EXPECT_EQ(job->GetEThreadStatus(), CDXThread::eThreadFailed);
    std::ifstream trace(static_cast<LPCSTR>(job->GetTraceFilePath()));
    const std::string traced((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
    EXPECT_NE(traced.find("The file \"" + paths[at] + "\" could not be read as a 3D Studio file"), std::string::npos)
        << traced;
    EXPECT_EQ(traced.find(paths[1 - at]), std::string::npos) << traced;
  }
}

// The main frame holds one converter and hands it out again; a converting
// import's failure stays with its job: the main thread, which converted
// nothing, reads no failure from it, and then reads its own.
TEST_F(JobsTest, TheMainFrameHandsOutItsConverterWhoseFailureTextsStayWithTheirConversions) {
  C3DSFileConverter* converter = m_frame->Get3DSFileConverter();
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(m_frame->Get3DSFileConverter(), converter);
  g_appOptions.dw3dsLoadingMethod = 1;
  const std::string path = m_folder.Path("bad.3ds");
  std::ofstream(path) << "not a 3D Studio file";
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXDoc* document = m_frame->GetActiveDXDocument();
  ASSERT_NE(document, nullptr);
  document->Insert3dObjectFromFile(const_cast<char*>("bad.3ds"), const_cast<char*>("bad.3ds"),
                                   const_cast<char*>(path.c_str()), const_cast<char*>(m_folder.Path().c_str()), "3ds");
  ASSERT_TRUE(WaitForJobs(document));
  EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadFailed);
  EXPECT_TRUE(converter->GetFailureText().IsEmpty()) << converter->GetFailureText();
  const std::string missing = m_folder.Path("missing.3ds");
  CString xPath;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(converter->Convert3DSFile(nullptr, const_cast<char*>(missing.c_str()), nullptr, xPath, nullptr));
  testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string(converter->GetFailureText()).find(missing), std::string::npos) << converter->GetFailureText();
}

// An animated file imported through the command fills the document frame's
// animation toolbar, whose buttons then play the first set; the time that the
// toolbar shows follows the set as the frame loop plays it.
TEST_F(JobsTest, AnAnimatedImportFillsTheAnimationToolbarWhoseTimeFollowsThePlayingSet) {
  const std::string files[] = {std::string(VOREVER_FIXTURES) + "/animation_sets.x",
                               std::string(VOREVER_TESTDATA) + "/x/anim_test.x",
                               std::string(VOREVER_TESTDATA) + "/x/Testwuson.X"};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    if (!std::filesystem::exists(path)) {
      std::cout << "Skipped, the file is absent: " << path << std::endl;
      continue;
    }
    CDXDoc* document = ImportThroughCommand(path);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
    CDXSplitterFrame* frame = document->GetSplitterFrame();
    ASSERT_NE(frame, nullptr);
    CAnimationToolBar* bar = frame->GetAnimationToolBar();
    // The job's message fills the list.
    ASSERT_TRUE(g_testDesktop->WaitFor([&] { return bar->GetCurrentSet() != nullptr; }));
    EXPECT_TRUE(bar->IsWindowVisible());
    const INT_PTR sets = document->GetWorldDataList()->GetAnimationSetList()->GetCount();
    ASSERT_GT(sets, 0);
    EXPECT_EQ(bar->GetSetsBox()->GetCount(), static_cast<int>(sets));
    frame->OnUpdateCmdUI();
    EXPECT_TRUE(bar->IsButtonEnabled(bar->CommandToIndex(ID_ANIMATION_PLAY)));
    EXPECT_TRUE(bar->IsButtonEnabled(bar->CommandToIndex(ID_ANIMATION_STOP)));

    CAnimationSet* set = bar->GetCurrentSet();
    ASSERT_TRUE(frame->TriggerCommand(ID_ANIMATION_PLAY));
    EXPECT_EQ(set->GetAnimationSetState(), CAnimationSet::ePlaying);
    // The frame loop plays the set on; after each of its steps the toolbar
    // shows the set's time.
    const float start = set->GetAnimationTime();
    int steps = 0;
    ASSERT_TRUE(g_testDesktop->WaitFor([&] {
      try {
        m_frame->AnimateWorlds(true);
      } catch (const char*) {
      }
      EXPECT_EQ(bar->GetTime(), set->GetAnimationTime());
      if (set->GetAnimationTime() != start) ++steps;
      return steps >= 3;
    }));
    CString shown;
    shown.Format("%.0f", static_cast<double>(set->GetAnimationTime()));
    EXPECT_STREQ(bar->GetTimeEdit()->GetWindowTextString(), shown);
    ASSERT_TRUE(frame->TriggerCommand(ID_ANIMATION_STOP));
  }
}

TEST_F(JobsTest, AStoppedImportLeavesNoFrame) {
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXDoc* document = m_frame->GetActiveDXDocument();
  ASSERT_NE(document, nullptr);
  CFrame* parent = document->GetMasterCamera()->GetParentRenderFrame();
  const size_t before = ChildFrames(parent).size();
  // The job waits at its first pause point until it is stopped.
  CThreadsManager* manager = document->GetThreadsManager();
  manager->PauseThreads();
  std::string path = m_sphere;
  document->Insert3dObjectFromFile(const_cast<char*>("ball"), const_cast<char*>("ball.x"), path.data(),
                                   const_cast<char*>(m_folder.Path().c_str()), "x");
  ASSERT_EQ(manager->GetThreadList()->GetCount(), 1);
  LastJob(document)->KillThread();
  manager->PlayThreads();
  EXPECT_TRUE(WaitForJobs(document));
  EXPECT_EQ(ChildFrames(parent).size(), before);
  EXPECT_EQ(document->GetSelectedFrame(), nullptr);
  EXPECT_EQ(document->GetWorldDataList()->GetSelectedFrame(), nullptr);
}

TEST_F(JobsTest, AClickOnABusyCameraLeavesTheSelectionFreeForTheNextJob) {
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXDoc* document = m_frame->GetActiveDXDocument();
  ASSERT_NE(document, nullptr);
  CCameraFrame* camera = document->GetMasterCamera();
  ASSERT_NE(camera, nullptr);
  CMDIChildWnd* window = document->GetSplitterFrame();
  ASSERT_NE(window, nullptr);
  {
    // A job holds the camera: the press and the release give up with the
    // camera's message.
    scene_test::CBusyObject job(camera);
    POINT point{10, 10};
    EXPECT_THROW(document->PressLeftButtonDownTL(&point, camera, true), const char*);
    EXPECT_THROW(document->ReleaseLeftButtonRTL(&point, camera, true), const char*);
  }
  // The next job selects its frame and ends.
  std::string path = m_sphere;
  document->Insert3dObjectFromFile(const_cast<char*>("ball"), const_cast<char*>("ball.x"), path.data(),
                                   const_cast<char*>(m_folder.Path().c_str()), "x");
  ASSERT_EQ(document->GetThreadsManager()->GetThreadList()->GetCount(), 1);
  const bool ended = g_testDesktop->WaitFor(
      [&] {
        m_frame->RenderAllSurfaces(true);
        return !document->GetThreadsManager()->ActiveThread();
      },
      30000);
  EXPECT_TRUE(ended) << "the import waits for the selected-frame lock";
  if (!ended) {
    // Let the job go so that the test can end: the main thread kept the lock.
    for (int kept = 0; kept < 4; ++kept) document->GetSelectedFrameMutex()->Unlock();
    ASSERT_TRUE(WaitForJobs(document));
  }
  EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
  ASSERT_NE(document->GetSelectedFrame(), nullptr);
  EXPECT_STREQ(document->GetSelectedFrame()->GetName(), "ball.x");
  // The document closes.
  window->SendMessage(WM_CLOSE);
  EXPECT_FALSE(m_manager.DocInList(document));
}

TEST_F(JobsTest, AMalformedFileGivesAMessageWithTheLoadersReasonAndChangesNothing) {
  for (const char* name : {"broken.x", "broken.3ds"}) {
    SCOPED_TRACE(name);
    const std::string path = m_folder.Path(name);
    std::ofstream(path) << "xof 0302txt 0032\nFrame broken {\n Mesh m { 3; 0;0;0;, 1;0;";
    CDXDoc* document = ImportThroughCommand(path);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadFailed);
    g_testDesktop->PumpMessages();
    // The status bar says why, in the loader's words.
    const std::string shown = static_cast<LPCSTR>(m_frame->GetMessageText());
    const std::string prefix = "Failed to load the file: ";
    ASSERT_EQ(shown.substr(0, prefix.size()), prefix) << shown;
    const std::string reason = shown.substr(prefix.size());
    EXPECT_FALSE(reason.empty());
    // The job's trace says it too.
    document->GetSplitterFrame()->DisplayWorldThreadsManager();
    ASSERT_NE(document->GetTraceView(), nullptr);
    const std::string traced(document->GetTraceView()->GetRichEditCtrl().GetText());
    EXPECT_NE(traced.find(shown), std::string::npos) << traced;
    EXPECT_NE(traced.find("Failed at "), std::string::npos) << traced;
    // The importer says what is wrong with the file, in words, without the
    // toolkit's codes.
    if (std::string(name) == "broken.3ds") {
      EXPECT_NE(reason.find("Error: The file does not open as a .3ds file: it does not start with the mark of a .3ds "
                            "file (the bytes 4D 4D)."),
                std::string::npos)
          << reason;
      EXPECT_EQ(reason.find("ERR_"), std::string::npos) << reason;
    }
    if (std::string(name) == "broken.x") {
      // The same for a .x file, without the reader's code, which the job's
      // trace gives after the words, on the same line.
      EXPECT_EQ(reason, "Error: The file does not open as a .x file: it is cut short (it ends inside an object, a "
                        "value or a compressed block).");
      EXPECT_NE(traced.find(shown + " (error DXFILEERR_PARSEERROR).\n"), std::string::npos) << traced;
      EXPECT_EQ(traced.find("\n(error "), std::string::npos) << traced;
      CFrame root;
      root.Initialize(nullptr, const_cast<char*>("Read"), CFrame::ePlainFrame, false);
      CXFileDataList world;
      CXFile loader;
      ASSERT_FALSE(loader.LoadXfile(path.c_str(), &root, world, nullptr, nullptr));
      EXPECT_EQ(reason, static_cast<LPCSTR>(loader.GetFailureText()));
    }
    EXPECT_EQ(ChildFrames(document->GetMasterCamera()->GetParentRenderFrame()).size(), 0u);
    EXPECT_EQ(document->GetSelectedFrame(), nullptr);
  }
}

// Every job writes its trace: the trace view of the tasks tool shows the
// current job's, the newest, as it runs and once it has ended.
TEST_F(JobsTest, TheTraceViewShowsTheCurrentJobsTrace) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  CDXThread* import = LastJob(document);
  ASSERT_EQ(import->GetEThreadStatus(), CDXThread::eThreadCompleted);
  document->GetSplitterFrame()->DisplayWorldThreadsManager();
  CDXFileTraceView* trace = document->GetTraceView();
  ASSERT_NE(trace, nullptr);
  std::string shown(trace->GetRichEditCtrl().GetText());
  EXPECT_NE(shown.find(static_cast<LPCSTR>(import->GetThreadTitle())), std::string::npos) << shown;
  EXPECT_NE(shown.find("Completed at "), std::string::npos) << shown;

  RunCommand(document, ID_CREATE_PROGRESSIVE_FRAME);
  CDXThread* progressive = LastJob(document);
  ASSERT_NE(progressive, import);
  const std::string title(static_cast<LPCSTR>(progressive->GetThreadTitle()));
  EXPECT_TRUE(g_testDesktop->WaitFor([&] {
    shown = trace->GetRichEditCtrl().GetText();
    return shown.find(title) != std::string::npos && shown.find("Completed at ") != std::string::npos;
  })) << shown;
  EXPECT_EQ(shown.find(static_cast<LPCSTR>(import->GetThreadTitle())), std::string::npos)
      << "only the current job's trace";
}

TEST_F(JobsTest, ATraceFileThatCannotBeReadWhenTheDocumentClosesLeavesTheCloseWhole) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  CDXThread* import = LastJob(document);
  ASSERT_EQ(import->GetEThreadStatus(), CDXThread::eThreadCompleted);
  document->GetSplitterFrame()->DisplayWorldThreadsManager();
  ASSERT_NE(document->GetTraceView(), nullptr);
  // The job's news of its trace file is still to be read when the document
  // closes, and the file opens but fails its first read (the process's own
  // memory from address zero).
  import->TraceFileCreated("/proc/self/mem");
  document->GetSplitterFrame()->SendMessage(WM_CLOSE);
  EXPECT_FALSE(m_manager.DocInList(document));
}

TEST_F(JobsTest, AProgressiveFrameAtAQuarterGivesASnapshotOfAQuarterOfTheFaces) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  CFrame* frame = document->GetSelectedFrame();
  ASSERT_NE(frame, nullptr);
  const DWORD full = SummarizeScene(frame).triangles;

  RunCommand(document, ID_CREATE_PROGRESSIVE_FRAME);
  EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
  ASSERT_EQ(document->GetSelectedFrame(), frame);
  EXPECT_EQ(frame->GetFrameType(), CFrame::eDXPMeshFrame);

  document->OnApplyPMeshDisplayOptions(25.0f);
  ASSERT_TRUE(WaitForJobs(document));
  EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);

  RunCommand(document, ID_CREATE_RETAINED_MODE_FRAME);
  EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
  EXPECT_EQ(frame->GetFrameType(), CFrame::eDXMeshFrame);
  const DWORD snapshot = SummarizeScene(frame).triangles;
  EXPECT_NEAR(static_cast<double>(snapshot), full * 0.25, full * 0.05) << snapshot << " of " << full;
}

// With the reduction tool shown: creating a progressive frame sets the
// methods form to half the faces shown and no limits, and stores that; the
// form's slider waits for no lock, and "&Apply" with a busy job manager
// starts nothing and lets nothing escape.
TEST_F(JobsTest, TheMethodsFormFollowsTheProgressiveFrameItsCommandsMake) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  CDXSplitterFrame* splitter = document->GetSplitterFrame();
  splitter->DisplayReductionManager();
  CReductionMethodsFormView* form = document->GetReductionMethodsFormView();
  ASSERT_NE(form, nullptr);
  CONFIGFILE config = *document->GetConfig();
  config.fPMeshPercent = 80.0f;
  config.bAreaCheck = 1;
  config.bVolumeCheck = 1;
  document->SetConfig(&config);
  form->FillForm();
  ASSERT_TRUE(form->MaxDeltaSurfaceAreaActivated());

  RunCommand(document, ID_CREATE_PROGRESSIVE_FRAME);
  ASSERT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
  EXPECT_FALSE(form->MaxDeltaSurfaceAreaActivated());
  EXPECT_FALSE(form->MaxDeltaBoxVolumeActivated());
  CONFIGFILE saved;
  ASSERT_TRUE(ReadConfigFile(saved));
  const CONFIGFILE* stored[] = {document->GetConfig(), &saved};
  for (const CONFIGFILE* each : stored) {
    EXPECT_EQ(each->fPMeshPercent, 50.0f);
    EXPECT_EQ(each->bAreaCheck, 0);
    EXPECT_EQ(each->bVolumeCheck, 0);
  }
  CFrame* frame = document->GetSelectedFrame();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->GetFrameType(), CFrame::eDXPMeshFrame);

  // The slider tries the list of objects waiting to be freed: held by a job,
  // the slider stays where it was.
  CSliderCtrl& slider = form->GetPercentageSlider();
  slider.SetPos(7);
  std::atomic<bool> held{false}, release{false};
  std::thread job([&] {
    g_FDOGarbageList.LockGarbageList(false);
    held = true;
    while (!release) Sleep(1);
    g_FDOGarbageList.UnlockGarbageList();
  });
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return held.load(); }));
  EXPECT_THROW(form->UpdateSlider(frame, nullptr), const char*);
  EXPECT_EQ(slider.GetPos(), 7);
  release = true;
  job.join();
  form->UpdateSlider(frame, nullptr);
  EXPECT_EQ(slider.GetPos(), static_cast<int>(form->GetPercentageDisplayed()));
  EXPECT_NE(slider.GetPos(), 7);

  // "&Apply" while a job holds the job manager.
  CThreadsManager* manager = document->GetThreadsManager();
  const INT_PTR jobs = manager->GetThreadList()->GetCount();
  held = false;
  release = false;
  std::thread holder([&] {
    manager->LockThreadManager(false);
    held = true;
    while (!release) Sleep(1);
    manager->UnlockThreadManager();
  });
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return held.load(); }));
  CWnd* apply = form->GetDlgItem(IDC_APPLY_PMESH_DISPLAY);
  ASSERT_NE(apply, nullptr);
  EXPECT_NO_THROW(form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_APPLY_PMESH_DISPLAY, BN_CLICKED),
                                    reinterpret_cast<LPARAM>(apply->GetSafeHwnd())));
  release = true;
  holder.join();
  EXPECT_EQ(manager->GetThreadList()->GetCount(), jobs);
}

TEST_F(JobsTest, AConnectivityFrameIsReducedWithinItsLimits) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  CFrame* source = document->GetSelectedFrame();
  ASSERT_NE(source, nullptr);
  // The connectivity road: its toolbar, and the settings' method.
  ASSERT_TRUE(m_frame->CreateCMeshPolygonReductionToolbar());
  document->GetConfig()->dwReductionMethod = 1;
  RunCommand(document, ID_CREATE_CONNECTIVITY_FRAME);
  EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
  CFrame* connectivity = document->GetSelectedFrame();
  ASSERT_NE(connectivity, nullptr);
  ASSERT_NE(connectivity, source);
  EXPECT_EQ(connectivity->GetFrameType(), CFrame::eConnectivityMeshFrame);
  // Placed to the right of its source.
  EXPECT_GT(connectivity->GetTransformMatrix(false)._41, source->GetTransformMatrix(false)._41);
  const DWORD before = connectivity->GetActiveTrianglesCount(false);
  ASSERT_GT(before, 0u);

  REDUCTIONOPTIONS options = document->GetReductionOptions();
  options.reductionPercent = 50.0f;
  options.maxNormalAngle = 30.0f;
  options.maxAreaChangePercent = 20.0f;
  options.faceAreaFactor = 10.0f;
  document->SetReductionOptions(options);
  RunCommand(document, ID_REDUCE_TRIANGLES);
  EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
  const DWORD after = connectivity->GetActiveTrianglesCount(false);
  EXPECT_LT(after, before);
  // A closed surface keeps at least a tetrahedron, and no more than half goes.
  EXPECT_GE(after, 4u);
  EXPECT_GE(after, before / 2);
  EXPECT_EQ(document->GetSelectedFrame(), connectivity);
}

// A mesh whose list of one face index owns materials that two other meshes
// refer to goes the connectivity road (frame, reduction, retained-mode frame)
// in both loading modes, or the progressive road of do-it-all (progressive
// and retained-mode frames beside their source) with Direct3D meshes, and is
// exported. The retained-mode frame holds Direct3D meshes, whose materials
// carry no references: each mesh keeps its colours and their names, and the
// owner keeps the three materials of its list, the two that its faces leave
// unused too, but where the connectivity mesh was built from a Direct3D mesh
// (one group a range of faces).
TEST_F(JobsTest, TheConnectivityAndProgressiveRoadsKeepTheMaterialsThatOtherMeshesShare) {
  const std::vector<float> red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1};
  const struct {
    const char *name, *file;
    BYTE dxMeshes;
    bool progressive, ownerKeepsAll;
  } roads[] = {{"connectivity, loaded as X-file meshes", "connectivity_xfile.x", 0, false, true},
               {"connectivity, loaded as Direct3D meshes", "connectivity_direct3d.x", 1, false, false},
               {"progressive, of do-it-all", "progressive.x", 1, true, true}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    g_appOptions.bLoadDXMeshes = road.dxMeshes;
    CDXDoc* document = nullptr;
    if (road.progressive) {
      ASSERT_TRUE(m_frame->CreateDocument());
      document = m_frame->GetActiveDXDocument();
      ASSERT_NE(document, nullptr);
      AnswerFileDialogs(VOREVER_FIXTURES "/shared_materials.x");
      SendCommand(document, ID_DO_IT_ALL_PMESH);
      ASSERT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
    } else {
      document = ImportThroughCommand(VOREVER_FIXTURES "/shared_materials.x");
      ASSERT_NE(document, nullptr);
      ASSERT_NE(document->GetSelectedFrame(), nullptr);
      ASSERT_TRUE(m_frame->CreateCMeshPolygonReductionToolbar());
      document->GetConfig()->dwReductionMethod = 1;
      RunCommand(document, ID_CREATE_CONNECTIVITY_FRAME);
      ASSERT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
      REDUCTIONOPTIONS options = document->GetReductionOptions();
      options.reductionPercent = 40.0f;
      document->SetReductionOptions(options);
      RunCommand(document, ID_REDUCE_TRIANGLES);
      ASSERT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
      RunCommand(document, ID_CREATE_RETAINED_MODE_FRAME);
      ASSERT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
    }
    ASSERT_EQ(document->GetSelectedFrame()->GetFrameType(), CFrame::eDXMeshFrame);

    g_appOptions.dwXFileFormat = 1;
    const std::string path = m_folder.Path(road.file);
    document->GetSplitterFrame()->MDIActivate();
    AnswerFileDialogs(path);
    RunCommand(document, ID_EXPORT_3DOBJECT);
    ASSERT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
    for (bool reloadedAsDXMeshes : {false, true}) {
      SCOPED_TRACE(reloadedAsDXMeshes ? "read as Direct3D meshes" : "read as X-file meshes");
      const CLoadedMaterialLists exported(path, reloadedAsDXMeshes);
      ASSERT_TRUE(exported.Loaded()) << exported.Failure();
      const auto& lists = exported.Lists();
      ASSERT_EQ(lists.size(), 3u);
      const auto& owner = lists.at("Owner");
      ASSERT_EQ(owner.size(), road.ownerKeepsAll ? 3u : 1u);
      const std::vector<std::pair<std::string, std::vector<float>>> expected{
          {"Red", red}, {"Green", green}, {"Blue", blue}};
      for (size_t m = 0; m < owner.size(); ++m) {
        EXPECT_STREQ(owner[m].material->GetName(), expected[m].first.c_str()) << m;
        EXPECT_EQ(CLoadedMaterialLists::Colour(owner[m].material), expected[m].second) << m;
      }
      const struct {
        const char* mesh;
        size_t material;
      } sharers[] = {{"SharesBlue", 2}, {"SharesGreen", 1}};
      for (const auto& sharer : sharers) {
        SCOPED_TRACE(sharer.mesh);
        const auto& list = lists.at(sharer.mesh);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list[0].material->GetName(), expected[sharer.material].first.c_str());
        EXPECT_EQ(CLoadedMaterialLists::Colour(list[0].material), expected[sharer.material].second);
      }
    }
  }
}

// A reduction that its limits stop short of the share asked says so in the
// status bar and in its trace: how far it went, and the fields of the
// reduction options that loosen the limits. One that reaches its target
// says nothing of the kind.
TEST_F(JobsTest, AReductionThatTheLimitsStopShortSaysHowFarItWentAndWhatLoosensThem) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(m_frame->CreateCMeshPolygonReductionToolbar());
  document->GetConfig()->dwReductionMethod = 1;
  RunCommand(document, ID_CREATE_CONNECTIVITY_FRAME);
  CFrame* connectivity = document->GetSelectedFrame();
  ASSERT_NE(connectivity, nullptr);
  const struct {
    float percent, angle, area;
    bool stoppedShort;
  } cases[] = {{10.0f, 60.0f, 50.0f, false}, {95.0f, 1.0f, 1.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    m_frame->SetMessageText("");
    const DWORD before = connectivity->GetActiveTrianglesCount(false);
    REDUCTIONOPTIONS options = document->GetReductionOptions();
    options.reductionPercent = c.percent;
    options.maxNormalAngle = c.angle;
    options.maxAreaChangePercent = c.area;
    document->SetReductionOptions(options);
    RunCommand(document, ID_REDUCE_TRIANGLES);
    ASSERT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
    g_testDesktop->PumpMessages();
    const DWORD after = connectivity->GetActiveTrianglesCount(false);
    const std::string shown = static_cast<LPCSTR>(m_frame->GetMessageText());
    const std::string prefix = "The reduction stopped short: ";
    if (!c.stoppedShort) {
      EXPECT_EQ(shown.find(prefix), std::string::npos) << shown;
      EXPECT_LE(after, before - before / 10);
      continue;
    }
    ASSERT_EQ(shown.substr(0, prefix.size()), prefix) << shown;
    float reached = -1.0f;
    ASSERT_EQ(std::sscanf(shown.c_str() + prefix.size(), "%f", &reached), 1) << shown;
    EXPECT_NEAR(reached, 100.0f * static_cast<float>(before - after) / static_cast<float>(before), 0.11f) << shown;
    EXPECT_LT(reached, c.percent);
    EXPECT_NE(shown.find(" % of the triangles removed, of the 95 % asked; the limits let no further contraction "
                         "through: \"Maximum triangle delta normal angle °\" (now 1) and \"Maximum triangles delta "
                         "area %\" (now 1) of the reduction options loosen them"),
              std::string::npos)
        << shown;
    document->GetSplitterFrame()->DisplayWorldThreadsManager();
    ASSERT_NE(document->GetTraceView(), nullptr);
    EXPECT_TRUE(g_testDesktop->WaitFor([&] {
      return std::string(document->GetTraceView()->GetRichEditCtrl().GetText()).find(shown) != std::string::npos;
    })) << document->GetTraceView()->GetRichEditCtrl().GetText();
  }
}

TEST_F(JobsTest, AStoppedReductionRemovesItsFrame) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  CFrame* source = document->GetSelectedFrame();
  ASSERT_TRUE(m_frame->CreateCMeshPolygonReductionToolbar());
  document->GetConfig()->dwReductionMethod = 1;
  RunCommand(document, ID_CREATE_CONNECTIVITY_FRAME);
  CFrame* connectivity = document->GetSelectedFrame();
  ASSERT_NE(connectivity, source);
  CFrame* parent = connectivity->GetParentRenderFrame();
  ASSERT_EQ(ChildFrames(parent).size(), 2u);

  CThreadsManager* manager = document->GetThreadsManager();
  manager->PauseThreads();
  ASSERT_TRUE(m_frame->TriggerCommand(ID_REDUCE_TRIANGLES));
  LastJob(document)->KillThread();
  manager->PlayThreads();
  ASSERT_TRUE(WaitForJobs(document));
  EXPECT_NE(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
  const std::vector<CFrame*> left = ChildFrames(parent);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], source);
}

// Every job told to stop (its document closing, or the tasks viewer) ends
// as stopped: its trace says so, and no box, no status-bar text and no line
// of its trace tells a failure or names an inner function, whatever the job.
TEST_F(JobsTest, AStoppedJobIsToldAsAStopAndNeverAsAFailure) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  CFrame* ball = document->GetSelectedFrame();
  ASSERT_NE(ball, nullptr);
  const std::string ball3ds = m_folder.Path("ball.3ds");
  AnswerFileDialogs(ball3ds);
  RunCommand(document, ID_EXPORT_3DOBJECT);
  ASSERT_TRUE(std::filesystem::exists(ball3ds));
  ASSERT_TRUE(m_frame->CreateCMeshPolygonReductionToolbar());
  document->GetConfig()->dwReductionMethod = 1;
  RunCommand(document, ID_CREATE_CONNECTIVITY_FRAME);
  CFrame* connectivity = document->GetSelectedFrame();
  ASSERT_NE(connectivity, ball);

  const std::string folder = m_folder.Path();
  bool chosen = false;
  const auto importFile = [&](std::string path, const char* extension, DWORD method) {
    g_appOptions.dw3dsLoadingMethod = method;
    std::string name = std::filesystem::path(path).filename().string(), title = name.substr(0, name.rfind('.'));
    std::string where = folder;
    document->Insert3dObjectFromFile(title.data(), name.data(), path.data(), where.data(), extension);
  };
  const auto command = [&](CFrame* selected, UINT id, const std::string& path) {
    document->SetSelectedFrameL(selected);
    AnswerFileDialogs(path);
    EXPECT_TRUE(m_frame->TriggerCommand(id)) << id;
  };
  const struct {
    const char* what;
    std::function<void()> start;
  } cases[] = {
      {"import .x", [&] { importFile(m_sphere, "x", 0); }},
      {"import .3ds", [&] { importFile(ball3ds, "3ds", 0); }},
      {"converted .3ds import", [&] { importFile(ball3ds, "3ds", 1); }},
      {"export .x", [&] { command(ball, ID_EXPORT_3DOBJECT, m_folder.Path("stopped.x")); }},
      {"export .3ds", [&] { command(ball, ID_EXPORT_3DOBJECT, m_folder.Path("stopped.3ds")); }},
      {"connectivity frame", [&] { command(ball, ID_CREATE_CONNECTIVITY_FRAME, ""); }},
      {"reduction", [&] { command(connectivity, ID_REDUCE_TRIANGLES, ""); }},
      {"do-it-all", [&] {
         // The job asks for its file first, on the main thread: the jobs
         // pause as the dialog closes, so that its import waits.
         AfxSetModalDialogHook([&](CDialog* dialog) {
           auto* file = DYNAMIC_DOWNCAST(CFileDialog, dialog);
           if (file == nullptr) return;
           document->GetThreadsManager()->PauseThreads();
           chosen = true;
           file->SetPathName(m_sphere.c_str());
           file->EndDialog(IDOK);
         });
         m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_DO_IT_ALL_PMESH, 0), 0);
       }},
  };
  CThreadsManager* manager = document->GetThreadsManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int boxes = GetLastMessageBox().count;
    m_frame->SetMessageText("Ready");
    const INT_PTR jobs = manager->GetThreadList()->GetCount();
    // The job waits at its first pause point until it is stopped.
    const bool doItAll = std::string(c.what) == "do-it-all";
    if (!doItAll) manager->PauseThreads();
    c.start();
    ASSERT_EQ(manager->GetThreadList()->GetCount(), jobs + 1) << "no job started";
    CDXThread* job = LastJob(document);
    if (doItAll) {
      ASSERT_TRUE(g_testDesktop->WaitFor([&] { return chosen; })) << "no dialog showed";
    }
    job->KillThread();
    manager->PlayThreads();
    ASSERT_TRUE(WaitForJobs(document));
    g_testDesktop->PumpMessages();
    EXPECT_EQ(GetLastMessageBox().count, boxes) << GetLastMessageBox().caption << ": " << GetLastMessageBox().text;
    const std::string shown = static_cast<LPCSTR>(m_frame->GetMessageText());
    EXPECT_EQ(shown.find("ailed"), std::string::npos) << shown;
    std::ifstream trace(static_cast<LPCSTR>(job->GetTraceFilePath()));
    const std::string traced((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
    EXPECT_NE(traced.find("\nStopped at "), std::string::npos) << traced;
    EXPECT_EQ(traced.find("ailed"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("::"), std::string::npos) << traced;
  }
}

TEST_F(JobsTest, EachExportFormatReimportsWithTheSameCounts) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  const SSceneSummary original = SummarizeScene(document->GetSelectedFrame());
  struct SCase {
    const char* name;
    DWORD format;
  };
  for (const SCase& each : {SCase{"text.x", 1}, SCase{"binary.x", 0}, SCase{"compressed.x", 2}, SCase{"mesh.3DS", 0}}) {
    SCOPED_TRACE(each.name);
    g_appOptions.dwXFileFormat = each.format;
    const std::string path = m_folder.Path(each.name);
    ASSERT_TRUE(m_frame->MDIGetActive() != nullptr);
    document->GetSplitterFrame()->MDIActivate();
    AnswerFileDialogs(path);
    RunCommand(document, ID_EXPORT_3DOBJECT);
    EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
    ASSERT_TRUE(std::filesystem::exists(path));
    CDXDoc* again = ImportThroughCommand(path);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->GetSelectedFrame(), nullptr);
    const SSceneSummary read = SummarizeScene(again->GetSelectedFrame());
    EXPECT_EQ(read.triangles, original.triangles);
    EXPECT_EQ(read.meshes, original.meshes);
  }
}

// A document closed while its export writes: the job gives the save up at
// its next pause point, and its target is as it was before (an existing
// file untouched, no new file), with no part left beside it, in every
// format. The export is held at its pause point by another document's
// pause, which the close does not give back.
TEST_F(JobsTest, ADocumentClosedDuringItsExportLeavesTheTargetAsItWas) {
  ASSERT_TRUE(m_frame->CreateDocument());
  CThreadsManager* pausing = m_frame->GetActiveDXDocument()->GetThreadsManager();
  const struct {
    const char* name;
    DWORD format;
    bool existing;
  } cases[] = {{"text.x", 1, true},     {"binary.x", 0, false}, {"compressed.x", 2, true},
               {"compressed.x", 2, false}, {"mesh.3ds", 0, true},  {"mesh.3ds", 0, false}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.existing ? " over a file" : " as a new file"));
    g_appOptions.dwXFileFormat = c.format;
    CDXDoc* document = ImportThroughCommand(m_sphere);
    ASSERT_NE(document, nullptr);
    const std::filesystem::path folder = m_folder.Path("closed" + std::to_string(round++));
    std::filesystem::create_directories(folder);
    const std::string target = (folder / c.name).string();
    if (c.existing) std::ofstream(target) << "as it was";
    const auto parts = [&] {
      int count = 0;
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().string().ends_with(".partial") ? 1 : 0;
      return count;
    };
    pausing->PauseThreads();
    AnswerFileDialogs(target);
    ASSERT_TRUE(m_frame->TriggerCommand(ID_EXPORT_3DOBJECT));
    ASSERT_TRUE(g_testDesktop->WaitFor([&] { return parts() == 1; })) << "the save wrote no part";
    document->GetSplitterFrame()->SendMessage(WM_CLOSE);
    pausing->PlayThreads();
    EXPECT_FALSE(m_manager.DocInList(document));
    EXPECT_EQ(parts(), 0) << "a part was left";
    if (c.existing) {
      std::ifstream in(target);
      const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_TRUE(content == "as it was") << "the file was replaced by one of " << content.size() << " bytes";
    } else {
      EXPECT_FALSE(std::filesystem::exists(target)) << "a file was made";
    }
  }
}

// An export that fails says why in a box over the main window, which the
// job waits on; a document closed while its job's box is up closes, the box
// taking its default answer.
TEST_F(JobsTest, AFailedExportShowsItsBoxOverTheMainWindow) {
  CDesktopMessageBoxes boxes;
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  const std::string path = m_folder.Path("gone/ball.3ds");
  std::string caption, text;
  bool over = false;
  {
    CWhenABoxShows answer([&](QMessageBox* box) {
      caption = box->windowTitle().toStdString();
      text = box->text().toStdString();
      over = box->parentWidget() == m_frame->GetWidget()->window() && box->isModal();
      EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadInProgress) << "the job went on";
      box->button(QMessageBox::Ok)->click();
    });
    AnswerFileDialogs(path);
    RunCommand(document, ID_EXPORT_3DOBJECT);
  }
  EXPECT_EQ(caption, "Export a 3D object") << "no box showed";
  EXPECT_NE(text.find(path), std::string::npos) << text;
  EXPECT_TRUE(over) << "the box was not modal over the main window";
  EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadFailed);

  bool closed = false;
  {
    CWhenABoxShows close([&](QMessageBox*) {
      document->GetSplitterFrame()->SendMessage(WM_CLOSE);
      closed = true;
    });
    AnswerFileDialogs(path);
    EXPECT_TRUE(m_frame->TriggerCommand(ID_EXPORT_3DOBJECT));
    ASSERT_TRUE(g_testDesktop->WaitFor([&] { return closed && ShownMessageBox() == nullptr; }, 60000))
        << (closed ? "the box stayed" : "no box showed");
  }
  EXPECT_FALSE(m_manager.DocInList(document));
}

TEST_F(JobsTest, DoItAllLeavesThreeFramesTwoOfThemHidden) {
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXDoc* document = m_frame->GetActiveDXDocument();
  ASSERT_NE(document, nullptr);
  // The job asks for the file from its own thread; the main thread shows the
  // dialog.
  AnswerFileDialogs(m_sphere);
  SendCommand(document, ID_DO_IT_ALL_PMESH);
  EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
  const std::vector<CFrame*> frames = ChildFrames(document->GetMasterCamera()->GetParentRenderFrame());
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_STREQ(frames[0]->GetName(), "ball");
  EXPECT_TRUE(frames[0]->IsHiden());
  EXPECT_EQ(frames[1]->GetFrameType(), CFrame::eDXPMeshFrame);
  EXPECT_TRUE(frames[1]->IsHiden());
  EXPECT_EQ(frames[2]->GetFrameType(), CFrame::eDXMeshFrame);
  EXPECT_FALSE(frames[2]->IsHiden());
  EXPECT_EQ(document->GetSelectedFrame(), frames[2]);
  EXPECT_EQ(document->GetMasterCamera()->GetViewAllFrame(), frames[2]);

  // A cancelled dialog ends the job as failed and changes nothing.
  AnswerFileDialogs("");
  SendCommand(document, ID_DO_IT_ALL_PMESH);
  EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadFailed);
  EXPECT_EQ(ChildFrames(document->GetMasterCamera()->GetParentRenderFrame()).size(), 3u);
}

// A scene whose meshes without faces (one of a vertex, skinned, and one of
// none) stand beside a grid of eight triangles goes through every road of
// the window, each job completing: the meshes without faces give nothing to copy,
// reduce, level or export, and the grid goes on as it would without them.
// Made progressive in place, they stay the Direct3D meshes they are; the
// frames built beside a source hold no copy of them. The do-it-all failed on
// such a scene: the progressive frame that it builds beside its source made
// no progressive mesh of a Direct3D mesh without faces; and the scene did not
// load as Direct3D meshes, as the mesh without faces had skin weights.
TEST_F(JobsTest, MeshesWithoutFacesGoThroughEveryRoadOfTheWindow) {
  const std::string scene = VOREVER_FIXTURES "/grid_beside_meshes_without_faces.x";
  // Starts a job on document, its window made the active one (the documents
  // of the roads before stay open), and waits for it to complete.
  const auto job = [&](CDXDoc* document, const char* what, const std::function<void()>& start) {
    SCOPED_TRACE(what);
    const INT_PTR before = document->GetThreadsManager()->GetThreadList()->GetCount();
    document->GetSplitterFrame()->MDIActivate();
    start();
    ASSERT_TRUE(WaitForJobs(document));
    ASSERT_EQ(document->GetThreadsManager()->GetThreadList()->GetCount(), before + 1) << "no job started";
    EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
  };
  const auto command = [this](UINT id) { return [this, id] { EXPECT_TRUE(m_frame->TriggerCommand(id)) << id; }; };
  const auto doItAll = [&]() -> CFrame* {
    if (!m_frame->CreateDocument()) return nullptr;
    CDXDoc* document = m_frame->GetActiveDXDocument();
    AnswerFileDialogs(scene);
    job(document, "do it all", [this] { m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_DO_IT_ALL_PMESH, 0), 0); });
    const std::vector<CFrame*> frames = ChildFrames(document->GetMasterCamera()->GetParentRenderFrame());
    EXPECT_EQ(frames.size(), 3u);
    if (frames.size() == 3) {
      EXPECT_EQ(frames[1]->GetMaxTrianglesCount(false), 8u);
    }
    return document->GetSelectedFrame();
  };
  const auto progressiveInPlace = [&]() -> CFrame* {
    CDXDoc* document = ImportThroughCommand(scene);
    if (document == nullptr) return nullptr;
    job(document, "progressive meshes", command(ID_CREATE_PROGRESSIVE_FRAME));
    job(document, "level of detail", [document] { document->OnApplyPMeshDisplayOptions(50.0f); });
    job(document, "snapshot", command(ID_CREATE_RETAINED_MODE_FRAME));
    return document->GetSelectedFrame();
  };
  const auto connectivity = [&]() -> CFrame* {
    CDXDoc* document = ImportThroughCommand(scene);
    if (document == nullptr) return nullptr;
    EXPECT_TRUE(m_frame->CreateCMeshPolygonReductionToolbar());
    document->GetConfig()->dwReductionMethod = 1;
    job(document, "connectivity frame", command(ID_CREATE_CONNECTIVITY_FRAME));
    REDUCTIONOPTIONS options = document->GetReductionOptions();
    options.reductionPercent = 50.0f;
    document->SetReductionOptions(options);
    job(document, "reduction", command(ID_REDUCE_TRIANGLES));
    job(document, "retained-mode frame", command(ID_CREATE_RETAINED_MODE_FRAME));
    return document->GetSelectedFrame();
  };
  // The window's .3ds export writes Direct3D meshes.
  const auto exported3ds = [&]() -> CFrame* {
    CDXDoc* document = ImportThroughCommand(scene);
    if (document == nullptr) return nullptr;
    const std::string path = m_folder.Path("grid.3ds");
    AnswerFileDialogs(path);
    job(document, ".3ds export", command(ID_EXPORT_3DOBJECT));
    CDXDoc* again = ImportThroughCommand(path);
    std::filesystem::remove(path);
    return again != nullptr ? again->GetSelectedFrame() : nullptr;
  };
  const struct {
    const char* road;
    BYTE dxMeshes;
    std::function<CFrame*()> run;  // the frame the road ends with, selected
    DWORD meshes;                  // the meshes it holds
    bool reduced;                  // with fewer triangles than the grid
  } roads[] = {
      {"do it all", 1, doItAll, 1, false},
      {"progressive meshes in place, their level and the snapshot", 1, progressiveInPlace, 3, true},
      {"connectivity frame, reduction and retained-mode frame of X-file meshes", 0, connectivity, 1, true},
      {"connectivity frame, reduction and retained-mode frame of Direct3D meshes", 1, connectivity, 1, true},
      {".3ds export and import", 1, exported3ds, 1, false},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    g_appOptions.bLoadDXMeshes = road.dxMeshes;
    CFrame* frame = road.run();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetFrameType(), CFrame::eDXMeshFrame);
    const SSceneSummary summary = SummarizeScene(frame);
    EXPECT_EQ(summary.meshes, road.meshes);
    if (road.reduced) {
      EXPECT_GT(summary.triangles, 0u);
      EXPECT_LT(summary.triangles, 8u);
    } else {
      EXPECT_EQ(summary.triangles, 8u);
    }
  }
}

// The frames at or below frame named as selection handles that count as the
// scene's (original frames): copies of a handle.
int CopiedHandles(CFrame* frame) {
  int copies = frame->IsOriginalFrame() && frame->GetName() != nullptr &&
               std::strncmp(frame->GetName(), "FrameHandle", 11) == 0;
  POSITION pos = frame->GetChildHeadPosition();
  while (CFrame* child = frame->GetNextFrame(pos, false, false)) copies += CopiedHandles(child);
  return copies;
}

// Whether the frame has the selection's handle below it.
bool HasHandle(CFrame* frame) {
  POSITION pos = frame->GetChildHeadPosition();
  while (CFrame* child = frame->GetNextFrame(pos, false, false))
    if (child->GetFrameType() == CFrame::eFrameHandle) return true;
  return false;
}

// The handle that selecting a frame hangs below it is the view's: the
// do-it-all's progressive and retained-mode frames, made from the selected
// frame, take no copy of it, and no export of the selected frame writes it.
TEST_F(JobsTest, NoBuildOrExportOfASelectedFrameTakesItsHandle) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  auto selectedWithHandle = [&] {
    CFrame* selected = nullptr;
    EXPECT_TRUE(g_testDesktop->WaitFor([&] {
      m_frame->RenderAllSurfaces(true);
      selected = document->GetSelectedFrame();
      return selected != nullptr && HasHandle(selected);
    }));
    return selected;
  };
  CFrame* source = selectedWithHandle();
  ASSERT_NE(source, nullptr);
  SendCommand(document, ID_CREATE_PROGRESSIVE_FRAME);
  CFrame* progressive = selectedWithHandle();
  ASSERT_NE(progressive, nullptr);
  ASSERT_EQ(progressive->GetFrameType(), CFrame::eDXPMeshFrame);
  SendCommand(document, ID_CREATE_RETAINED_MODE_FRAME);
  CFrame* retained = selectedWithHandle();
  ASSERT_NE(retained, nullptr);
  ASSERT_EQ(retained->GetFrameType(), CFrame::eDXMeshFrame);
  EXPECT_EQ(CopiedHandles(progressive), 0);
  EXPECT_EQ(CopiedHandles(retained), 0);

  g_appOptions.dwXFileFormat = DXFILEFORMAT_TEXT;
  for (const char* name : {"selected.x", "selected.3ds"}) {
    SCOPED_TRACE(name);
    const std::string path = m_folder.Path(name);
    AnswerFileDialogs(path);
    RunCommand(document, ID_EXPORT_3DOBJECT);
    std::ifstream file(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.find("FrameHandle"), std::string::npos);
  }
}

// A 3D view window of the document stands for the document window: while a
// job runs, the frame jobs' commands are disabled there as well, so that
// the connectivity command, whose launcher does not look at a running job,
// starts no second job on the scene; once the job has ended they follow the
// selected frame again.
TEST_F(JobsTest, A3dViewWindowOfTheDocumentDisablesTheJobCommandsWhileAJobRuns) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  ASSERT_NE(document->GetSelectedFrame(), nullptr);
  ASSERT_TRUE(m_frame->CreateCMeshPolygonReductionToolbar());
  document->GetConfig()->dwReductionMethod = 1;
  ASSERT_TRUE(m_frame->TriggerCommand(ID_WINDOW_NEW_3DVIEW));
  ASSERT_NE(DYNAMIC_DOWNCAST(CDX3DChildFrame, m_frame->MDIGetActive()), nullptr);

  // An import waits at its pause point; the frame stays selected.
  CThreadsManager* manager = document->GetThreadsManager();
  manager->PauseThreads();
  std::string path = m_sphere;
  document->Insert3dObjectFromFile(const_cast<char*>("ball"), const_cast<char*>("ball.x"), path.data(),
                                   const_cast<char*>(m_folder.Path().c_str()), "x");
  ASSERT_TRUE(manager->ActiveThread());
  ASSERT_NE(document->GetSelectedFrame(), nullptr);
  const INT_PTR jobs = manager->GetThreadList()->GetCount();
  CToolBar* steps = m_frame->GetReductionStepsToolbar();
  ASSERT_NE(steps, nullptr);
  auto enabled = [&](UINT id) {
    m_frame->OnUpdateCmdUI();
    const int index = steps->CommandToIndex(id);
    EXPECT_GE(index, 0) << id;
    return index >= 0 && steps->IsButtonEnabled(index);
  };
  for (UINT id : {ID_CREATE_CONNECTIVITY_FRAME, ID_CREATE_RETAINED_MODE_FRAME, ID_EXPORT_3DOBJECT})
    EXPECT_FALSE(enabled(id)) << id;
  EXPECT_FALSE(m_frame->TriggerCommand(ID_CREATE_CONNECTIVITY_FRAME));
  m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_CREATE_CONNECTIVITY_FRAME, 0), 0);
  EXPECT_EQ(manager->GetThreadList()->GetCount(), jobs) << "a second job started on the scene";
  manager->PlayThreads();
  ASSERT_TRUE(WaitForJobs(document));

  // The import's frame is selected: a plain frame, whose connectivity frame
  // the window's command makes.
  EXPECT_TRUE(enabled(ID_CREATE_CONNECTIVITY_FRAME));
  RunCommand(document, ID_CREATE_CONNECTIVITY_FRAME);
  EXPECT_EQ(LastJob(document)->GetEThreadStatus(), CDXThread::eThreadCompleted);
  EXPECT_EQ(document->GetSelectedFrame()->GetFrameType(), CFrame::eConnectivityMeshFrame);
}

// Two jobs at once: the connectivity launcher does not wait for a running
// job. Each round starts a job that moves the camera (an import, placed in
// front of it and framed) or rebuilds bounds up to the world's boundary (a
// reduction), and the connectivity frame beside the first import while it
// runs. Every lock is taken parent before child, so that the two never wait
// for each other; a round that hung would not end.
constexpr int kRoundsOfTwoJobs = 12;

// The sphere, and a file whose bone Bone0 lies above Body, the frame of the
// mesh that Bone0 and Bone1 move: the import binds the mesh to its bones and
// walks the world's transforms, the connectivity frame's walk holds Bone0
// while it copies the frames below it. Each file in a document of its own.
TEST_F(JobsTest, AConnectivityFrameBesideAnImportEndsRoundAfterRound) {
  const std::string fixtures = std::string(VOREVER_FIXTURES) + "/";
  const struct {
    std::string title, name, folder;
  } files[] = {{"ball", "ball.x", m_folder.Path() + "/"}, {"skin_bone_above_mesh", "skin_bone_above_mesh.x", fixtures}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = file.folder + file.name;
    CDXDoc* document = ImportThroughCommand(path);
    ASSERT_NE(document, nullptr);
    CFrame* source = document->GetSelectedFrame();
    ASSERT_NE(source, nullptr);
    CThreadsManager* manager = document->GetThreadsManager();
    for (int round = 0; round < kRoundsOfTwoJobs; ++round) {
      CCameraFrame* camera = document->GetMasterCamera();
      manager->InsertXFileObjects(document, file.title.c_str(), file.name.c_str(), path.c_str(), file.folder.c_str(),
                                  camera);
      CDXThread* import = LastJob(document);
      manager->CreateConnectivityMeshFrame(document, source, camera);
      CDXThread* connectivity = LastJob(document);
      ASSERT_NE(connectivity, import) << "round " << round;
      EndRound(document, round);
      EXPECT_EQ(import->GetEThreadStatus(), CDXThread::eThreadCompleted) << "round " << round;
      EXPECT_EQ(connectivity->GetEThreadStatus(), CDXThread::eThreadCompleted) << "round " << round;
    }
    // The first import, and an import and a connectivity frame each round.
    EXPECT_EQ(ChildFrames(source->GetParentRenderFrame()).size(), 1u + 2u * kRoundsOfTwoJobs);
  }
}

TEST_F(JobsTest, AConnectivityFrameBesideAReductionEndsRoundAfterRound) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  CFrame* source = document->GetSelectedFrame();
  ASSERT_NE(source, nullptr);
  CThreadsManager* manager = document->GetThreadsManager();
  manager->CreateConnectivityMeshFrame(document, source, document->GetMasterCamera());
  ASSERT_TRUE(WaitForJobs(document));
  CFrame* reduced = document->GetSelectedFrame();
  ASSERT_NE(reduced, source);
  ASSERT_EQ(reduced->GetFrameType(), CFrame::eConnectivityMeshFrame);
  REDUCTIONOPTIONS options = document->GetReductionOptions();
  options.reductionPercent = 10.0f;
  document->SetReductionOptions(options);
  DWORD triangles = reduced->GetActiveTrianglesCount(false);
  for (int round = 0; round < kRoundsOfTwoJobs; ++round) {
    manager->ReduceTrianglesCount(document, reduced);
    CDXThread* reduction = LastJob(document);
    manager->CreateConnectivityMeshFrame(document, source, document->GetMasterCamera());
    CDXThread* connectivity = LastJob(document);
    ASSERT_NE(connectivity, reduction) << "round " << round;
    EndRound(document, round);
    EXPECT_EQ(reduction->GetEThreadStatus(), CDXThread::eThreadCompleted) << "round " << round;
    EXPECT_EQ(connectivity->GetEThreadStatus(), CDXThread::eThreadCompleted) << "round " << round;
    const DWORD now = reduced->GetActiveTrianglesCount(false);
    EXPECT_LE(now, triangles) << "round " << round;
    triangles = now;
  }
  EXPECT_LT(triangles, source->GetActiveTrianglesCount(false));
  // The source, the reduced frame and a connectivity frame each round.
  EXPECT_EQ(ChildFrames(source->GetParentRenderFrame()).size(), 2u + kRoundsOfTwoJobs);
}

// A connectivity frame's walk holds its source while it waits for the frame
// below it, and a do-it-all beside it, placing its import, waits for that
// source; then a key held over the view pauses the jobs, and the walk stops
// at its next pause point with the source still held. Closing the document
// gives back the pause and tells both jobs to stop before it waits for
// either: the walk stops and lets the source go, and the do-it-all ends
// after it. A close that waited for the do-it-all first would wait for good;
// here the test plays the jobs after a minute, and the close fails the test.
TEST_F(JobsTest, ClosingADocumentStopsJobsThatWaitForEachOtherThroughAPause) {
  CDXDoc* document = ImportThroughCommand(m_sphere);
  ASSERT_NE(document, nullptr);
  CFrame* source = document->GetSelectedFrame();
  ASSERT_NE(source, nullptr);
  POSITION pos = source->GetChildHeadPosition();
  CFrame* below = source->GetNextFrame(pos, false, false);
  ASSERT_NE(below, nullptr);
  // Unselected, the source's first frame below it is taken by the walk alone.
  document->GetWorldDataList()->UnselectSelectedFrame();
  CThreadsManager* manager = document->GetThreadsManager();

  std::unique_ptr<test_support::CWaitingWatch> connectivityWaits, doItAllWaits;
  {
    scene_test::CBusyObject busy(below);
    // Paused as it starts, the job's waits from its walk on are watched.
    manager->PauseThreads();
    manager->CreateConnectivityMeshFrame(document, source, nullptr);
    CDXThread* connectivity = LastJob(document);
    connectivityWaits = std::make_unique<test_support::CWaitingWatch>(connectivity->m_nThreadID);
    manager->PlayThreads();
    ASSERT_TRUE(g_testDesktop->WaitFor([&] { return connectivityWaits->WaitsFor(busy.Holder()); }, 60000));

    AnswerFileDialogs(m_sphere);
    manager->DoItAllPMesh(document, document->GetMasterCamera());
    CDXThread* doItAll = LastJob(document);
    ASSERT_NE(doItAll, connectivity);
    doItAllWaits = std::make_unique<test_support::CWaitingWatch>(doItAll->m_nThreadID);
    ASSERT_TRUE(
        g_testDesktop->WaitFor([&] { return doItAllWaits->WaitsFor(connectivity->m_nThreadID); }, 60000));
    manager->PauseThreads();
  }
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return connectivityWaits->WaitsFor(0); }, 60000))
      << "the walk did not stop at its pause point";

  HANDLE closed = CreateEventA(NULL, TRUE, FALSE, NULL);
  std::atomic<bool> rescued{false};
  std::thread rescue([&] {
    if (WaitForSingleObject(closed, 60000) != WAIT_TIMEOUT) return;
    rescued = true;
    manager->PlayThreads();
  });
  document->GetSplitterFrame()->SendMessage(WM_CLOSE);
  SetEvent(closed);
  rescue.join();
  CloseHandle(closed);
  EXPECT_FALSE(rescued) << "the close waited for a job that waited for a paused one";
  EXPECT_FALSE(m_manager.DocInList(document));
  EXPECT_FALSE(g_appOptions.bJobsPaused);
}

TEST_F(JobsTest, ADroppedFileWithAnUpperCaseExtensionImports) {
  const std::string path = m_folder.Path("SHIP.X");
  std::filesystem::copy_file(m_sphere, path);
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXDoc* document = m_frame->GetActiveDXDocument();
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(document->ProcessDroppedFile(path.c_str()));
  EXPECT_STREQ(document->GetTitle(), "SHIP.X");
  ASSERT_TRUE(WaitForJobs(document));
  ASSERT_NE(document->GetSelectedFrame(), nullptr);
  EXPECT_STREQ(document->GetSelectedFrame()->GetName(), "SHIP.X");
  // Neither a separator nor a dot: nothing happens.
  EXPECT_FALSE(document->ProcessDroppedFile("nothing"));
}

// Files dropped on the main window, as a file manager drops them.
void DropFiles(QWidget* window, const std::vector<std::string>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
  data.setUrls(urls);
  const QPoint at(window->width() / 2, window->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  ASSERT_TRUE(enter.isAccepted()) << "the main window takes files";
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
}

TEST_F(JobsTest, FilesDroppedOnTheMainWindowAreImportedEachInADocumentOfItsOwn) {
  m_frame->DragAcceptFiles(TRUE);  // as the host's window does
  std::vector<std::string> files = {m_sphere};
  // Two .x files one after the other: whichever of them is read ahead (the
  // second waits for none while the first still is), each document gets its
  // own file.
  for (const char* other : {VOREVER_TESTDATA "/x/test_cube_binary.x", VOREVER_TESTDATA "/3ds/RotatingCube.3DS"})
    if (std::filesystem::exists(other)) files.push_back(other);
  DropFiles(m_frame->GetWidget(), files);
  std::vector<CDXDoc*> documents;
  CTypedPtrList<CPtrList, CDXDoc*>* listed = m_manager.GetDocList();
  for (POSITION at = listed->GetHeadPosition(); at != nullptr;) documents.push_back(listed->GetNext(at));
  ASSERT_EQ(documents.size(), files.size());
  for (size_t at = 0; at < files.size(); ++at) {
    const std::string name = std::filesystem::path(files[at]).filename().string();
    SCOPED_TRACE(name);
    ASSERT_TRUE(WaitForJobs(documents[at]));
    EXPECT_STREQ(documents[at]->GetTitle(), name.c_str());
    EXPECT_EQ(LastJob(documents[at])->GetEThreadStatus(), CDXThread::eThreadCompleted);
    EXPECT_NE(documents[at]->GetSelectedFrame(), nullptr);
    // A dropped .x file shows the reduction manager as a dropped .3ds does.
    EXPECT_NE(documents[at]->GetReductionMethodsFormView(), nullptr);
  }
}

// The X-file save options dialog, answered by the test.
void RunSaveOptions(const std::function<void(CDialog*)>& answer) {
  AfxSetModalDialogHook(answer);
  CDXSaveOptionsDialog dialog;
  dialog.DoModal();
  AfxSetModalDialogHook(nullptr);
}

void Click(CDialog* dialog, UINT id) {
  CWnd* control = dialog->GetDlgItem(id);
  ASSERT_NE(control, nullptr) << id;
  dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control->m_hWnd));
}

TEST(FileOptionsDialogs, TheXFileSaveOptionsReadAndWriteTheHostsFormat) {
  const DWORD savedFormat = g_appOptions.dwXFileFormat;
  const BYTE savedTemplates = g_appOptions.bSaveTemplates;
  // Confirmed as it opens, format 2 stays 2.
  g_appOptions.dwXFileFormat = 2;
  RunSaveOptions([](CDialog* dialog) { dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
  EXPECT_EQ(g_appOptions.dwXFileFormat, 2u);
  // Text with compressed checked gives 3, and the templates box is stored.
  RunSaveOptions([](CDialog* dialog) {
    Click(dialog, IDC_XSAVE_TEXT);
    static_cast<CButton*>(dialog->GetDlgItem(IDC_XSAVE_TEMPLATES))->SetCheck(BST_CHECKED);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(g_appOptions.dwXFileFormat, 3u);
  EXPECT_EQ(g_appOptions.bSaveTemplates, 1);
  // A format out of range opens with none chosen and stays as it was.
  g_appOptions.dwXFileFormat = 7;
  RunSaveOptions([](CDialog* dialog) {
    EXPECT_EQ(static_cast<CButton*>(dialog->GetDlgItem(IDC_XSAVE_BINARY))->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(static_cast<CButton*>(dialog->GetDlgItem(IDC_XSAVE_TEXT))->GetCheck(), BST_UNCHECKED);
    static_cast<CButton*>(dialog->GetDlgItem(IDC_XSAVE_TEMPLATES))->SetCheck(BST_UNCHECKED);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(g_appOptions.dwXFileFormat, 7u);
  EXPECT_EQ(g_appOptions.bSaveTemplates, 0);
  g_appOptions.dwXFileFormat = savedFormat;
  g_appOptions.bSaveTemplates = savedTemplates;
}

TEST(FileOptionsDialogs, The3dsOptionsWriteThroughAndShowTheConverterArguments) {
  CONFIGFILE defaults;
  SetDefaultConfigData(defaults);
  SetAppOptions(defaults);
  std::string arguments, extension;
  AfxSetModalDialogHook([&](CDialog* dialog) {
    arguments = dialog->GetDlgItem(IDC_3DS_ARGUMENTS)->GetWindowTextString();
    // A change is in the host's options at once, also when cancelled.
    Click(dialog, IDC_3DS_USE_CONVERTER);
    dialog->GetDlgItem(IDC_3DS_TEXTURE_EXTENSION)->SetWindowText("jpeg");
    dialog->GetDlgItem(IDC_3DS_TEXTURE_EXTENSION)->SetWindowText("tiffs");
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  CDX3dsOptionsDialog dialog;
  dialog.DoModal();
  AfxSetModalDialogHook(nullptr);
  EXPECT_EQ(arguments, " -s1 -v1");
  EXPECT_EQ(g_appOptions.dw3dsLoadingMethod, 1u);
  EXPECT_STREQ(g_appOptions.szConvTextureExt, "tiff");
  SetAppOptions(defaults);
  EXPECT_EQ(g_appOptions.dw3dsLoadingMethod, 0u);
}

// The hidden values -Z, -z and -s are number edits of the dialog's own: a
// letter typed into one is refused, a digit goes through to the host.
TEST(FileOptionsDialogs, The3dsOptionsHiddenValuesAreNumberEdits) {
  CONFIGFILE defaults;
  SetDefaultConfigData(defaults);
  SetAppOptions(defaults);
  const struct {
    CFloatEdit CDX3dsOptionsDialog::*edit;
    UINT id;
    float APPOPTIONS::*value;
  } cases[] = {{&CDX3dsOptionsDialog::m_AlphaUnderEdit, IDC_3DS_VALUE_ALPHA_UNDER, &APPOPTIONS::fConvAlphaUnder},
               {&CDX3dsOptionsDialog::m_AlphaAddEdit, IDC_3DS_VALUE_ALPHA_ADD, &APPOPTIONS::fConvAlphaAdd},
               {&CDX3dsOptionsDialog::m_ScalingEdit, IDC_3DS_VALUE_SCALING, &APPOPTIONS::fConvScaling}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::string text;
    bool attached = false, visible = true;
    CDX3dsOptionsDialog dialog;
    AfxSetModalDialogHook([&](CDialog*) {
      CFloatEdit& edit = dialog.*c.edit;
      CWnd* control = dialog.GetDlgItem(c.id);
      attached = control != nullptr && edit.GetSafeHwnd() == control->GetSafeHwnd();
      visible = control != nullptr && control->IsWindowVisible();
      edit.SetWindowText("");
      for (char typed : {'2', 'x', '5'}) edit.SendMessage(WM_CHAR, static_cast<WPARAM>(typed), 1);
      text = edit.GetWindowTextString();
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    dialog.DoModal();
    AfxSetModalDialogHook(nullptr);
    EXPECT_TRUE(attached);
    EXPECT_FALSE(visible);
    EXPECT_EQ(text, "25");
    EXPECT_FLOAT_EQ(g_appOptions.*c.value, 25.0f);
  }
  SetAppOptions(defaults);
}

// The form shows the hidden values with two digits; a change elsewhere in the
// form writes the form through, and the values that nobody typed into keep
// every digit, cancelled or not, in the host and in the argument text.
TEST(FileOptionsDialogs, The3dsOptionsKeepEveryDigitOfTheHiddenValuesThatNobodyChanged) {
  CONFIGFILE defaults;
  SetDefaultConfigData(defaults);
  SetAppOptions(defaults);
  g_appOptions.fConvAlphaAdd = 1234.0f;
  g_appOptions.fConvAlphaUnder = 0.125f;
  g_appOptions.fConvScaling = 2.54f;
  std::string arguments;
  AfxSetModalDialogHook([&](CDialog* dialog) {
    Click(dialog, IDC_3DS_SINGLE_MESH);
    Click(dialog, IDC_3DS_SINGLE_MESH);
    arguments = dialog->GetDlgItem(IDC_3DS_ARGUMENTS)->GetWindowTextString();
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  CDX3dsOptionsDialog dialog;
  dialog.DoModal();
  AfxSetModalDialogHook(nullptr);
  EXPECT_EQ(g_appOptions.fConvAlphaAdd, 1234.0f);
  EXPECT_EQ(g_appOptions.fConvAlphaUnder, 0.125f);
  EXPECT_EQ(g_appOptions.fConvScaling, 2.54f);
  EXPECT_EQ(g_appOptions.bConvSingleMesh, 0);
  EXPECT_EQ(arguments, " -s2.54 -v1 -z\"1234\" -Z\"0.125\"");
  SetAppOptions(defaults);
}

}  // namespace
