/*
 * Launches each kind of job through the document's threads manager against a scripted document and
 * a recording main frame, then checks what the ended job shows, posts and plays. The fixture
 * creates the main frame first and sets up a frame named "Alpha", a made-up camera pointer and the
 * name buffers the launches take. It clears the recorded sounds before each test and turns sound
 * failure off after it. Each test waits for the job's thread with WaitForEnd before reading the
 * job, since the closing posts come only as the thread ends. Further tests cover a suspended
 * start, the running state at the end, a failing sound, the options snapshot and the closing of
 * handles.
 */
#include <frame.h>
#include <gtest/gtest.h>
#include <job_threads.h>
#include <threads_manager.h>

#include <functional>
#include <string>

#include "job_test_support.h"
#include "sound_recorder.h"

namespace {

// The sound every row expects when its body succeeds.
constexpr const char* kDing = "Windows XP Ding.wav";

class JobThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mainFrame.Create());
    frame.Initialize(const_cast<char*>("Alpha"));
    ForgetPlayedSounds();
  }
  void TearDown() override { SetSoundsThrow(false); }

  CThreadsManager* Manager() { return doc.GetThreadsManager(); }
  // The tests rely on the latest launch being at the head of the manager's list.
  CDXThread* Newest() { return Manager()->GetThreadList()->GetHead(); }

  CRecordingMainFrame mainFrame;
  CFrame frame;
  CScriptedDoc doc;
  // In the scripted bodies it only appears as text in their call records.
  CCameraFrame* camera = reinterpret_cast<CCameraFrame*>(0x5678);
  // Writable arrays because the launch calls take char*; titles and inputs use fileName.
  char fileTitle[16] = "scene";
  char fileName[16] = "scene.x";
  char pathName[16] = "/in/scene.x";
  char folder[16] = "/in/";
};

struct JobCase {
  const char* title;
  const char* type;
  const char* input;
  const char* output;
  bool halfEdgesAndEdges;  // shows the half-edge and edge counters too
  // Whether IsForSelectedFrame answers true for the fixture's frame.
  bool claimsFrame;
  // NULL means a failing job plays no sound.
  const char* failureSound;
};

TEST_F(JobThreadsTest, EveryJobEndsWithItsStatusClosingMessagesAndSound) {
  const std::string cam = PointerText(camera);
  const std::string frm = PointerText(&frame);
  struct Row {
    std::function<void()> launch;
    JobCase expected;
    std::string call;
  };
  // Import rows take the file name as input and have no output; export rows take the frame's name
  // as input and the file name as output; the mesh rows name the frame, and Do it all names
  // nothing.
  const Row rows[] = {
      {[&] { Manager()->InsertXFileObjects(&doc, fileTitle, fileName, pathName, folder, camera); },
       {"Importing the x file scene.x", "Importing a .x file", "scene.x", "", false, false, NULL},
       "InsertXFileObjects(scene.x,/in/scene.x,/in/," + cam + ")"},
      {[&] { Manager()->Insert3dsFileObjects(&doc, fileTitle, fileName, pathName, folder, camera); },
       {"Importing the 3ds file scene.x", "Importing a .3ds file", "scene.x", "", false, false, NULL},
       "Insert3dsFileObjects(scene.x,/in/scene.x,/in/," + cam + ")"},
      {[&] { Manager()->InsertConverted3dsFileObjects(&doc, fileTitle, fileName, pathName, folder, camera); },
       {"Importing the 3ds file scene.x with the conv3ds utility", "Importing a .3ds file", "scene.x", "", false, false,
        NULL},
       "InsertConverted3dsFileObjects(scene.x,/in/scene.x,/in/," + cam + ")"},
      {[&] { Manager()->ExportXFileObjects(&doc, fileTitle, fileName, pathName, folder, &frame); },
       {"Exporting the x file scene.x", "Exporting a .x file", "Alpha", "scene.x", false, true, NULL},
       "Export3dObject(" + frm + ",/in/scene.x)"},
      {[&] { Manager()->Export3dsFileObjects(&doc, fileTitle, fileName, pathName, folder, &frame); },
       {"Exporting the 3ds file scene.x", "Exporting a .3ds file", "Alpha", "scene.x", false, true, NULL},
       "Export3dObjectIn3dsFile(" + frm + ",/in/scene.x)"},
      {[&] { Manager()->CreateConnectivityMeshFrame(&doc, &frame, camera); },
       {"Creating a connectivity frame for the frame Alpha", "Create a connectivity frame", "Alpha", "", true, true,
        "error.wav"},
       "CreateConnectivityMeshFrame(" + frm + "," + cam + ")"},
      {[&] { Manager()->CreateProgressiveMeshFrame(&doc, &frame, camera); },
       {"Creating a progressive frame for the frame Alpha", "Creating a progressive mesh", "Alpha", "", false, true,
        "error.wav"},
       "ConvertIntoPMeshFrame(" + frm + "," + cam + ")"},
      {[&] { Manager()->CreateRetainedModeMeshFrame(&doc, &frame, camera); },
       {"Creating a retained mode frame for the frame Alpha", "Creating a snapshot", "Alpha", "", false, true,
        "error.wav"},
       "ConvertIntoDXMeshFrame(" + frm + "," + cam + ")"},
      {[&] { Manager()->ApplyPMeshDisplayOptions(&doc, &frame, camera, 50.0f); },
       {"Apply the display options to the frame Alpha", "Applying display options", "Alpha", "", true, true,
        "error.wav"},
       "ApplyPMeshDisplayOptions(" + frm + "," + cam + ",50.000000)"},
      {[&] { Manager()->ReduceTrianglesCount(&doc, &frame); },
       {"Reducing the triangles count of the frame Alpha", "Reducing triangles count", "Alpha", "", true, true,
        "error.wav"},
       "ReduceTrianglesCount(" + frm + ")"},
      {[&] { Manager()->DoItAllPMesh(&doc, camera); },
       {"Do it all", "Do it all", "", "", false, false, "error.wav"},
       "DoItAllPMesh(" + cam + ")"},
  };
  // Every row runs once with succeeding bodies and once with failing ones; body is set before the
  // launches run it.
  for (bool succeeds : {true, false}) {
    doc.body = succeeds ? EBody::kSucceed : EBody::kFail;
    for (const Row& row : rows) {
      const JobCase& e = row.expected;
      SCOPED_TRACE(std::string(e.title) + (succeeds ? ", succeeding" : ", failing"));
      ForgetPlayedSounds();
      // Snapshot so that only this launch's view updates count.
      int viewUpdates = mainFrame.viewUpdates;
      row.launch();
      // The views show the job's type instead of the scene, except while the
      // display options or a reduction work.
      const bool viewsUpdated = mainFrame.viewUpdates > viewUpdates;
      EXPECT_EQ(viewsUpdated,
                std::string(e.type) != "Applying display options" && std::string(e.type) != "Reducing triangles count");
      // Read right after the launch, before any other job is added.
      CDXThread* job = Newest();
      ASSERT_TRUE(mainFrame.WaitForEnd(job));

      EXPECT_STREQ(job->GetThreadTitle(), e.title);
      EXPECT_STREQ(job->GetThreadType(), e.type);
      EXPECT_STREQ(job->GetThreadInput(), e.input);
      EXPECT_STREQ(job->GetThreadOutput(), e.output);
      const bool doItAll = std::string(e.type) == "Do it all";
      // Do it all keeps no counters; every other job shows vertices and triangles at "0", since
      // the scripted bodies change none.
      EXPECT_STREQ(job->GetThreadOutputVerticesCount(), doItAll ? "" : "0");
      EXPECT_STREQ(job->GetThreadOutputTrianglesCount(), doItAll ? "" : "0");
      EXPECT_STREQ(job->GetThreadOutputHalfEdgesCount(), e.halfEdgesAndEdges ? "0" : "");
      EXPECT_STREQ(job->GetThreadOutputEdgesCount(), e.halfEdgesAndEdges ? "0" : "");
      EXPECT_EQ(job->IsForSelectedFrame(&frame), e.claimsFrame);
      // No job claims a NULL frame.
      EXPECT_FALSE(job->IsForSelectedFrame(NULL));
      // Rows run one after another and each ends before the next, so the last call is this row's.
      EXPECT_EQ(doc.Calls().back(), row.call);

      EXPECT_STREQ(job->GetThreadStatus(), succeeds ? "Completed" : "Failed");
      // Every job has its trace, which the trace view reads to its end.
      const std::vector<UINT> closing = {WM_JOB_READ_THREAD_INFO, WM_JOB_READ_TRACE_FILE, WM_JOB_DESTROY_PROGRESS_BAR,
                                         WM_JOB_READ_THREAD_INFO};
      // Only posts whose lParam is the job; posts about the document are left out.
      std::vector<UINT> posted = mainFrame.MessagesAbout(job);
      ASSERT_GE(posted.size(), closing.size());
      EXPECT_EQ(std::vector<UINT>(posted.end() - closing.size(), posted.end()), closing);

      // On failure the import and export rows play nothing and the others play error.wav.
      const char* sound = succeeds ? kDing : e.failureSound;
      EXPECT_EQ(PlayedSounds(), sound != NULL ? std::vector<std::string>{sound} : std::vector<std::string>{});
    }
  }
}

TEST_F(JobThreadsTest, JobWaitsSuspendedUntilResumedThenRunsToItsEnd) {
  // Made suspended so that the parameters are set before the thread runs.
  auto* job = static_cast<CFrameReductionThread*>(
      AfxBeginThread(RUNTIME_CLASS(CFrameReductionThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
  ASSERT_NE(job, nullptr);
  job->SetUpParameters(&doc, &frame, mainFrame.GetSafeHwnd());
  mainFrame.Pump();
  // Setting the parameters posts nothing, and a zero-timeout wait shows the thread has not ended.
  EXPECT_TRUE(mainFrame.MessagesAbout(job).empty());
  EXPECT_EQ(job->GetEThreadStatus(), CDXThread::eThreadCreated);
  EXPECT_EQ(WaitForSingleObject(job->m_hThread, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  job->ResumeThread();
  ASSERT_TRUE(mainFrame.WaitForEnd(job));
  EXPECT_EQ(job->GetEThreadStatus(), CDXThread::eThreadCompleted);
  EXPECT_EQ(mainFrame.MessagesAbout(job).back(), WM_JOB_READ_THREAD_INFO);
  // The test deletes the job itself once its thread has ended.
  delete job;
}

// The main window, told that a job has ended, draws what it made: by then
// the job no longer counts as running.
TEST_F(JobThreadsTest, AJobNoLongerRunsWhenTheMainWindowLearnsThatItEnded) {
  std::vector<bool> runningAtItsEnd;
  mainFrame.onMessage = [&](UINT message) {
    // Records, at each end notice, whether the manager still reports a running job; all three
    // rounds must read false.
    if (message == WM_JOB_DESTROY_PROGRESS_BAR) runningAtItsEnd.push_back(Manager()->ActiveThread());
  };
  for (int round = 0; round < 3; ++round) {
    Manager()->ReduceTrianglesCount(&doc, &frame);
    ASSERT_TRUE(mainFrame.WaitForEnd(Newest()));
  }
  mainFrame.onMessage = nullptr;
  EXPECT_EQ(runningAtItsEnd, std::vector<bool>(3, false));
}

TEST_F(JobThreadsTest, ASoundThatCannotPlayKeepsTheClosingMessages) {
  // The sound play throws: the job must still complete, post its progress bar removal second to
  // last and leave no job running.
  SetSoundsThrow(true);
  Manager()->ReduceTrianglesCount(&doc, &frame);
  CDXThread* job = Newest();
  ASSERT_TRUE(mainFrame.WaitForEnd(job));
  EXPECT_EQ(job->GetEThreadStatus(), CDXThread::eThreadCompleted);
  std::vector<UINT> posted = mainFrame.MessagesAbout(job);
  ASSERT_GE(posted.size(), 2u);
  EXPECT_EQ(posted[posted.size() - 2], WM_JOB_DESTROY_PROGRESS_BAR);
  EXPECT_FALSE(Manager()->ActiveThread());
}

TEST_F(JobThreadsTest, ReductionKeepsTheOptionsOfItsLaunch) {
  REDUCTIONOPTIONS options = doc.GetReductionOptions();
  options.reductionPercent = 40.0f;
  doc.SetReductionOptions(options);
  doc.body = EBody::kWaitForGate;
  // The gate body keeps the job inside its body while the document's options change.
  Manager()->ReduceTrianglesCount(&doc, &frame);
  CDXThread* job = Newest();
  // Waiting for started makes sure the body runs before the options change.
  ASSERT_TRUE(WaitForSingleObject(doc.started, 10000) == WAIT_OBJECT_0);

  options.reductionPercent = 70.0f;
  doc.SetReductionOptions(options);
  SetEvent(doc.gate);
  ASSERT_TRUE(mainFrame.WaitForEnd(job));
  // 40 shows the job copied the options at its launch rather than reading the document's at its
  // end.
  EXPECT_EQ(doc.reductionPercentSeen.load(), 40.0f);
}

TEST_F(JobThreadsTest, DeletingAFinishedJobClosesItsHandles) {
  Manager()->ReduceTrianglesCount(&doc, &frame);
  CDXThread* job = Newest();
  ASSERT_TRUE(mainFrame.WaitForEnd(job));
  // Read before the deletion; once the job is removed from the manager and deleted, SetEvent on
  // either handle must fail, showing both were closed.
  HANDLE created = job->GetEventProgressBarCreated();
  HANDLE destroyed = job->GetEventProgressBarDestroyed();
  ASSERT_TRUE(Manager()->RemoveDXThread(job));
  delete job;
  EXPECT_FALSE(SetEvent(created));
  EXPECT_FALSE(SetEvent(destroyed));
}

}  // namespace
