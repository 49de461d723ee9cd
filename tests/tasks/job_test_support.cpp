/*
 * Test doubles for the job tests: a message pump with a ten-second deadline, a main frame that
 * records the job messages it handles, and a document whose job bodies record their call and then
 * succeed, fail or wait as its body field says. Every body override builds a "Name(arguments)"
 * string and hands it to Run, which appends it under a mutex, signals started and then acts on
 * body. WaitForEnd joins the pump to the job's thread handle so that all posts of an ended job are
 * handled before the test reads them.
 */
#include "job_test_support.h"

#include <chrono>
#include <cstdio>
#include <thread>

// Drains the whole queue before each done() check, so messages posted before done became true are
// handled when it answers true; polls are 1 ms apart.
bool PumpMessagesUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Appends before calling the hook, so onMessage already finds the message in messages; every
// message answers 0.
LRESULT CRecordingMainFrame::Record(UINT message, WPARAM wParam, LPARAM lParam) {
  messages.push_back({message, wParam, lParam});
  if (onMessage) onMessage(message);
  return 0;
}

// Matches on lParam alone, which is how posts about a job are told apart from those about its
// document.
std::vector<UINT> CRecordingMainFrame::MessagesAbout(const void* lParam) const {
  std::vector<UINT> numbers;
  for (const RecordedMessage& m : messages) {
    if (m.lParam == reinterpret_cast<LPARAM>(lParam)) numbers.push_back(m.message);
  }
  return numbers;
}

// Handles only what is queued now and never waits.
void CRecordingMainFrame::Pump() {
  MSG msg;
  while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

bool CRecordingMainFrame::WaitForEnd(CDXThread* job) {
  // The thread's last act is its last post, so the queue then holds it all.
  bool ended = PumpMessagesUntil([&] { return WaitForSingleObject(job->m_hThread, 0) == WAIT_OBJECT_0; });
  // One last drain for posts that arrived after the final poll; it runs even when the wait timed
  // out.
  Pump();
  return ended;
}

std::string PointerText(const void* p) {
  char text[32];
  // The tests build their expected strings with this same function, so only the agreement between
  // the two matters, not the format.
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

CScriptedDoc::CScriptedDoc() {
  // Both events are manual-reset and start unsignalled.
  started = CreateEventA(NULL, TRUE, FALSE, NULL);
  gate = CreateEventA(NULL, TRUE, FALSE, NULL);
  // There is no device here, so no world: the jobs need only the manager.
  GetThreadsManager()->Initialize();
}

CScriptedDoc::~CScriptedDoc() {
  // The jobs go before the events that their bodies use.
  KillThreads();
  CloseHandle(started);
  CloseHandle(gate);
}

std::vector<std::string> CScriptedDoc::Calls() {
  // Returns a copy under the lock, since job threads may append while the test reads.
  std::lock_guard<std::mutex> guard(m_callsLock);
  return m_calls;
}

bool CScriptedDoc::Run(const std::string& call, CDXThread* job) {
  {
    // The call is recorded and the lock released before started is set, so a test that waits on
    // started finds the call.
    std::lock_guard<std::mutex> guard(m_callsLock);
    m_calls.push_back(call);
  }
  SetEvent(started);
  switch (body.load()) {
    case EBody::kSucceed:
      return true;
    case EBody::kFail:
      return false;
    case EBody::kPausePoint:
      // Answers the pause point's verdict, once.
      return job->WaitForThreadPlayingEvent();
    case EBody::kWaitForGate:
      // Each pass checks the pause point, then waits 2 ms for the gate: true once the gate opens,
      // false as soon as the pause point answers false.
      while (job->WaitForThreadPlayingEvent()) {
        if (WaitForSingleObject(gate, 2) == WAIT_OBJECT_0) return true;
      }
      return false;
  }
  // A value outside the enum answers false.
  return false;
}

bool CScriptedDoc::InsertXFileObjects(char* fileName, char* pathName, char* folder, CCameraFrame* camera,
                                      CDXThread* thread) {
  return Run(
      std::string("InsertXFileObjects(") + fileName + "," + pathName + "," + folder + "," + PointerText(camera) + ")",
      thread);
}

bool CScriptedDoc::Insert3dsFileObjects(char* fileName, char* pathName, char* folder, CCameraFrame* camera,
                                        CDXThread* thread) {
  return Run(
      std::string("Insert3dsFileObjects(") + fileName + "," + pathName + "," + folder + "," + PointerText(camera) + ")",
      thread);
}

bool CScriptedDoc::InsertConverted3dsFileObjects(char* fileName, char* pathName, char* folder, CCameraFrame* camera,
                                                 CDXThread* thread) {
  return Run(std::string("InsertConverted3dsFileObjects(") + fileName + "," + pathName + "," + folder + "," +
                 PointerText(camera) + ")",
             thread);
}

bool CScriptedDoc::Export3dObject(CFrame* frame, char* pathName, CDXThread* thread) {
  return Run("Export3dObject(" + PointerText(frame) + "," + pathName + ")", thread);
}

bool CScriptedDoc::Export3dObjectIn3dsFile(CFrame* frame, char* pathName, CDXThread* thread) {
  return Run("Export3dObjectIn3dsFile(" + PointerText(frame) + "," + pathName + ")", thread);
}

bool CScriptedDoc::CreateConnectivityMeshFrame(CFrame* frame, CCameraFrame* camera, CDXThread* thread) {
  return Run("CreateConnectivityMeshFrame(" + PointerText(frame) + "," + PointerText(camera) + ")", thread);
}

bool CScriptedDoc::ConvertIntoPMeshFrame(CFrame* frame, CCameraFrame* camera, CDXThread* thread) {
  return Run("ConvertIntoPMeshFrame(" + PointerText(frame) + "," + PointerText(camera) + ")", thread);
}

bool CScriptedDoc::ConvertIntoDXMeshFrame(CFrame* frame, CCameraFrame* camera, CDXThread* thread) {
  return Run("ConvertIntoDXMeshFrame(" + PointerText(frame) + "," + PointerText(camera) + ")", thread);
}

bool CScriptedDoc::ApplyPMeshDisplayOptions(CFrame* frame, CCameraFrame* camera, CDXThread* thread, float value) {
  return Run(
      "ApplyPMeshDisplayOptions(" + PointerText(frame) + "," + PointerText(camera) + "," + std::to_string(value) + ")",
      thread);
}

bool CScriptedDoc::ReduceTrianglesCount(CFrame* frame, REDUCTIONOPTIONS* options, CDXThread* thread) {
  bool done = Run("ReduceTrianglesCount(" + PointerText(frame) + ")", thread);
  // Read after the body returns, so with a waiting body this is the percentage the job held at its
  // end, not at its launch.
  reductionPercentSeen = options->reductionPercent;
  return done;
}

bool CScriptedDoc::DoItAllPMesh(CCameraFrame* camera, CDXThread* thread) {
  return Run("DoItAllPMesh(" + PointerText(camera) + ")", thread);
}
