// The lock order checked at every wait (debug builds): a job thread that
// waits for a lock ranked at or before one it holds, or for anything while it
// holds a leaf, ends the program naming both locks and where each was taken;
// waits in the order, tries, a lock taken again and the locks outside the
// order pass. Each breach runs in a child process of its own (a death test).
// Release builds compile the checker out and skip these tests.
#include <dx_mutex.h>
#include <dx_thread.h>
#include <gtest/gtest.h>
#include <lock_order.h>

#include <thread>
#include <vector>

namespace {

using lockorder::ERank;

constexpr lockorder::SLockClass kSelection{.rank = ERank::eHitSelection, .what = "test selection"};
constexpr lockorder::SLockClass kList{.rank = ERank::eWorldList, .what = "test list"};
constexpr lockorder::SLockClass kOtherList{.rank = ERank::eWorldList, .what = "test other list"};
constexpr lockorder::SLockClass kSet{.rank = ERank::eAnimationSet, .what = "test set"};
constexpr lockorder::SLockClass kAnimation{.rank = ERank::eAnimation, .what = "test animation"};
constexpr lockorder::SLockClass kContent{.rank = ERank::eFrameContent, .what = "test mesh"};
constexpr lockorder::SLockClass kBuffers{.rank = ERank::eMeshBuffers, .what = "test buffers"};
constexpr lockorder::SLockClass kWeights{.rank = ERank::eSkinWeights, .what = "test weights"};
constexpr lockorder::SLockClass kLeaf{.rank = ERank::eLeaf, .what = "test leaf"};
constexpr lockorder::SLockClass kRoot{.rank = ERank::eFrame, .what = "test frame Root"};
constexpr lockorder::SLockClass kMiddle{.rank = ERank::eFrame, .what = "test frame Middle"};
constexpr lockorder::SLockClass kParent{.rank = ERank::eFrame, .what = "test frame Parent"};
constexpr lockorder::SLockClass kChild{.rank = ERank::eFrame, .what = "test frame Child"};
constexpr lockorder::SLockClass kBeside{.rank = ERank::eFrame, .what = "test frame Beside"};
constexpr lockorder::SLockClass kFrame{.rank = ERank::eFrame, .what = "test frame"};
// As the toolkit's: the jobs of every document wait for it.
constexpr lockorder::SLockClass kEveryDocument{
    .rank = ERank::eExchangeToolkit, .what = "test toolkit", .everyDocument = true};

class LockOrderCheck : public testing::Test {
 protected:
  void SetUp() override {
#ifndef VOREVER_LOCK_ORDER
    GTEST_SKIP() << "the lock order is checked in the debug builds only";
#endif
    // A fresh process for each breach, not a copy of this one with its
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// Where the sanitizers' symbolizer names each take: by its file and line, as
// the optimised build of the sanitizer of threads inlines the callers that
// would name the job's function.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr char kTaker[] = "tests/tasks/lock_order_test\\.cpp:[0-9]";
#else
constexpr char kTaker[] = "";
#endif

// Takes each lock in turn on a job thread (the main thread only tries), the
// last one by a wait, and lets them all go.
void TakeInTurnOnAJob(const std::vector<CMutex*>& locks) {
  std::thread([&] {
    for (CMutex* lock : locks) lock->Lock();
    for (auto lock = locks.rbegin(); lock != locks.rend(); ++lock) (*lock)->Unlock();
  }).join();
}

struct SBreach {
  const char* rule;
  const lockorder::SLockClass* held;
  const lockorder::SLockClass* waited;
  const char* message;
};

// One breach of each rule.
const SBreach kBreaches[] = {
    {"a set after its animation", &kAnimation, &kSet, "by rank"},
    {"one list while the other is held", &kList, &kOtherList, "by rank"},
    {"skin weights beside skin weights", &kWeights, &kWeights, "by rank"},
    {"a mesh after its buffers", &kBuffers, &kContent, "by rank"},
    {"the selection under a list", &kList, &kSelection, "by rank"},
    {"a lock of the order under a leaf", &kLeaf, &kList, "while a leaf is held"},
    {"a leaf under a leaf", &kLeaf, &kLeaf, "while a leaf is held"},
    {"a lock outside the order under a leaf", &kLeaf, nullptr, "while a leaf is held"},
};

TEST_F(LockOrderCheck, AWaitAgainstTheOrderEndsTheProgramNamingBothLocksAndTheirTakes) {
  for (const SBreach& breach : kBreaches) {
    SCOPED_TRACE(breach.rule);
    CMutex held, waited;
    held.Initialize(breach.held);
    waited.Initialize(breach.waited);
    const std::string heldName = std::string(breach.held->what) + " \\(rank";
    const std::string waitedName = breach.waited ? std::string(breach.waited->what) : std::string("a lock");
    EXPECT_DEATH(TakeInTurnOnAJob({&held, &waited}), std::string(breach.message) + ".*waits for: " + waitedName +
                                                         ".*waiting at:.*" + kTaker + ".*while it holds: " + heldName +
                                                         ".*taken at:.*" + kTaker);
  }
}

TEST_F(LockOrderCheck, WaitsInTheOrderTriesAndLocksTakenAgainPass) {
  CMutex selection, list, set, animation, content, buffers, weights, leaf, outside;
  // Locks that no order above meets: the sanitizer of threads would see a
  // cycle through a lock outside the order taken both ways.
  CMutex lastWeights, firstSelection, otherOutside;
  selection.Initialize(&kSelection);
  list.Initialize(&kList);
  set.Initialize(&kSet);
  animation.Initialize(&kAnimation);
  content.Initialize(&kContent);
  buffers.Initialize(&kBuffers);
  weights.Initialize(&kWeights);
  leaf.Initialize(&kLeaf);
  outside.Initialize();
  lastWeights.Initialize(&kWeights);
  firstSelection.Initialize(&kSelection);
  otherOutside.Initialize();
  TakeInTurnOnAJob({&outside, &selection, &list, &set, &animation, &content, &buffers, &weights, &leaf});
  std::thread([&] {
    leaf.Lock();
    // Taken again, the leaf is no new wait; a try waits for nothing.
    leaf.Lock();
    EXPECT_TRUE(list.TryLockNow());
    list.Unlock();
    leaf.Unlock();
    EXPECT_EQ(lockorder::HeldCount(), 1);
    leaf.Unlock();
    EXPECT_EQ(lockorder::HeldCount(), 0);
    // Outside the order, a lock is waited for under any but a leaf, and
    // any is waited for under it.
    lastWeights.Lock();
    otherOutside.Lock();
    lastWeights.Unlock();
    firstSelection.Lock();
    firstSelection.Unlock();
    otherOutside.Unlock();
  }).join();
}

// Frames Root > Middle > Parent > Child, their parents told to the checker
// as the frames' owners tell them, forgotten when they go.
struct STestFrames {
  STestFrames() {
    root.Initialize(&kRoot);
    middle.Initialize(&kMiddle);
    parent.Initialize(&kParent);
    child.Initialize(&kChild);
    lockorder::FrameParent(&middle, &root);
    lockorder::FrameParent(&parent, &middle);
    lockorder::FrameParent(&child, &parent);
  }
  ~STestFrames() {
    for (CMutex* frame : {&root, &middle, &parent, &child}) lockorder::FrameGone(frame);
  }
  CMutex root, middle, parent, child;
};

// A job that holds Child ends the program when it waits for any of the three
// frames above it, naming both; it waits for a frame beside them, and down
// the tree. A frame that went is no ancestor, nor is a new frame made at its
// address, until a frame is hung below that one. (Each set of frames is
// taken in one order only: the sanitizer of threads would see a cycle in two.)
TEST_F(LockOrderCheck, AFrameIsNeverWaitedForWhileAFrameAnyLevelBelowItIsHeld) {
  STestFrames frames;
  CMutex beside;
  beside.Initialize(&kBeside);
  lockorder::FrameParent(&beside, &frames.root);
  const struct {
    const char* what;
    CMutex* waited;
    const char* name;
  } ancestors[] = {{"the parent", &frames.parent, "Parent"},
                   {"the grandparent", &frames.middle, "Middle"},
                   {"the great-grandparent", &frames.root, "Root"}};
  for (const auto& ancestor : ancestors) {
    SCOPED_TRACE(ancestor.what);
    EXPECT_DEATH(TakeInTurnOnAJob({&frames.child, ancestor.waited}),
                 std::string("a frame is never waited for while a frame below it is held.*waits for: test frame ") +
                     ancestor.name + " \\(rank 4\\).*waiting at:.*" + kTaker +
                     ".*while it holds: test frame Child.*taken at:.*" + kTaker);
  }
  TakeInTurnOnAJob({&frames.root, &frames.middle, &frames.parent, &frames.child});
  TakeInTurnOnAJob({&frames.child, &beside});
  lockorder::FrameGone(&beside);

  // Middle goes and a new frame takes its address, below Root: Parent's
  // record names the frame that went, which is no ancestor, nor is
  // anything above it.
  STestFrames moved;
  lockorder::FrameGone(&moved.middle);
  lockorder::FrameParent(&moved.middle, &moved.root);
  TakeInTurnOnAJob({&moved.parent, &moved.middle});
  TakeInTurnOnAJob({&moved.child, &moved.middle});
  TakeInTurnOnAJob({&moved.child, &moved.root});
  // Parent hung below the new frame has its ancestors again.
  lockorder::FrameParent(&moved.parent, &moved.middle);
  EXPECT_DEATH(TakeInTurnOnAJob({&moved.child, &moved.root}),
               "a frame is never waited for while a frame below it is held.*waits for: test frame Root");
}

// Within a deletion's scope a thread that holds skin weights (as a deletion
// holds every lock of the world) waits for the lock of a data object that it
// made there, which nobody else reaches; the wait for any other data
// object's lock ends the program, one made before the scope or within an
// earlier one included.
TEST_F(LockOrderCheck, UnderADeletionOnlyTheObjectsMadeInItAreWaitedForAgainstTheOrder) {
  CMutex weights, existing, earlier;
  weights.Initialize(&kWeights);
  existing.Initialize(&kContent);
  earlier.Initialize(&kContent);
  for (CMutex* other : {&existing, &earlier}) {
    EXPECT_DEATH(std::thread([&] {
                   {
                     lockorder::CExempt deletion(lockorder::EExempt::eNewUnderADeletion);
                     lockorder::Made(earlier.GetHandle());
                   }
                   lockorder::CExempt deletion(lockorder::EExempt::eNewUnderADeletion);
                   weights.Lock();
                   other->Lock();
                 }).join(),
                 "by rank.*waits for: test mesh.*while it holds: test weights");
  }
  std::thread([&] {
    lockorder::CExempt deletion(lockorder::EExempt::eNewUnderADeletion);
    weights.Lock();
    CMutex made;
    made.Initialize(&kContent);
    lockorder::Made(made.GetHandle());
    made.Lock();
    made.Unlock();
    weights.Unlock();
  }).join();
}

// The three waits for another thread, each as its place makes it: a job's
// pause point (on the job's thread), the wait for a job's end (KillThread,
// of a job that has not started) and the wait for a thread that takes no
// lock.
void WaitForAThread(lockorder::EThreadWait wait) {
  CDXThread job;
  switch (wait) {
    case lockorder::EThreadWait::eMainThread:
      EXPECT_TRUE(job.WaitForThreadPlayingEvent());
      break;
    case lockorder::EThreadWait::eJobEnd:
      EXPECT_TRUE(job.KillThread());
      break;
    case lockorder::EThreadWait::eHelperEnd:
      lockorder::WillWaitForThread(wait);
      break;
  }
}

// Holds held on a thread of its own, as a job holds it, and waits there for
// another thread.
void HoldAndWaitForAThread(CMutex* held, lockorder::EThreadWait wait) {
  std::thread([&] {
    held->Lock();
    WaitForAThread(wait);
    held->Unlock();
  }).join();
}

struct SThreadWaitBreach {
  const char* rule;
  const lockorder::SLockClass* held;
  lockorder::EThreadWait wait;
  const char* waited;
  const char* message;
};

const SThreadWaitBreach kThreadWaitBreaches[] = {
    {"a pause point beside the toolkit outside its table's scope", &kEveryDocument, lockorder::EThreadWait::eMainThread,
     "the main thread", "jobs of every document wait for"},
    {"a helper's end beside the toolkit outside its table's scope", &kEveryDocument, lockorder::EThreadWait::eHelperEnd,
     "the end of a thread that takes no lock", "jobs of every document wait for"},
    {"a pause point under a leaf", &kLeaf, lockorder::EThreadWait::eMainThread, "the main thread",
     "while a leaf is held"},
    {"a pause point under a lock outside the order", nullptr, lockorder::EThreadWait::eMainThread, "the main thread",
     "a lock outside the order"},
    {"a job's end under a frame", &kFrame, lockorder::EThreadWait::eJobEnd, "a job's end",
     "a job's end while it holds a lock"},
    {"a job's end under a lock outside the order", nullptr, lockorder::EThreadWait::eJobEnd, "a job's end",
     "a job's end while it holds a lock"},
};

TEST_F(LockOrderCheck, AWaitForAnotherThreadBesideALockItMayWaitForEndsTheProgram) {
  for (const SThreadWaitBreach& breach : kThreadWaitBreaches) {
    SCOPED_TRACE(breach.rule);
    CMutex held;
    held.Initialize(breach.held);
    const std::string heldName = breach.held ? std::string(breach.held->what) + " \\(rank" : std::string("a lock");
    EXPECT_DEATH(HoldAndWaitForAThread(&held, breach.wait),
                 std::string(breach.message) + ".*waits for: " + breach.waited + ".*waiting at:.*" + kTaker +
                     ".*while it holds: " + heldName + ".*taken at:.*" + kTaker);
  }
}

// A message box asked for on a job's thread waits for the main thread to
// answer it (an export's failure): under a leaf or a lock outside the order,
// which the main thread waits for, it ends the program, naming the lock and
// its take; beside a frame it shows.
TEST_F(LockOrderCheck, AMessageBoxOnAJobsThreadIsAWaitForTheMainThread) {
  const struct {
    const char* what;
    const lockorder::SLockClass* held;
    const char* message;
  } breaches[] = {{"under a leaf", &kLeaf, "while a leaf is held"},
                  {"under a lock outside the order", nullptr, "a lock outside the order"}};
  const auto holdAndAsk = [](CMutex* held) {
    std::thread([&] {
      held->Lock();
      MessageBoxA(NULL, "Failed to save the file.", "Export a 3D object", MB_OK | MB_ICONERROR);
      held->Unlock();
    }).join();
  };
  for (const auto& breach : breaches) {
    SCOPED_TRACE(breach.what);
    CMutex held;
    held.Initialize(breach.held);
    const std::string heldName = breach.held ? std::string(breach.held->what) + " \\(rank" : std::string("a lock");
    EXPECT_DEATH(holdAndAsk(&held), std::string(breach.message) + ".*waits for: the main thread.*a message box.*" +
                                        "waiting at:.*while it holds: " + heldName + ".*taken at:.*" + kTaker);
  }
  CMutex frame;
  frame.Initialize(&kFrame);
  holdAndAsk(&frame);
}

// The main thread only tries the locks of the order but the leaves: a wait
// for one, with nothing held, ends the program naming the rule, the lock and
// the wait's place, unless a teardown whose jobs have ended makes it (its
// scope), which lets the main thread wait for the document's locks, never
// the toolkit's. The leaves and the locks outside the order it waits for
// anywhere, and an object's own lock in its destruction, which nobody else
// reaches.
bool LockOrderTestGoing(const void*) { return true; }
constexpr lockorder::SLockClass kGoingFrame{
    .rank = ERank::eFrame, .what = "test frame going", .going = &LockOrderTestGoing};
constexpr lockorder::SLockClass kToolkit{.rank = ERank::eExchangeToolkit, .what = "test toolkit"};

TEST_F(LockOrderCheck, TheMainThreadWaitsForALockOfTheOrderOnlyInATeardownWhoseJobsHaveEnded) {
  ASSERT_TRUE(IsMainThread());
  const lockorder::SLockClass* const onlyTried[] = {&kFrame, &kContent, &kSet, &kList, &kSelection};
  for (const lockorder::SLockClass* lockClass : onlyTried) {
    SCOPED_TRACE(lockClass->what);
    CMutex lock;
    lock.Initialize(lockClass);
    EXPECT_DEATH(lock.Lock(), std::string("the main thread never waits for a lock of the order but a leaf.*waits for: ") +
                                  lockClass->what + " \\(rank.*waiting at:.*" + kTaker);
    {
      lockorder::CExempt teardown(lockorder::EExempt::eTeardownAfterTheJobs);
      lock.Lock();
      lock.Unlock();
    }
    // A try waits for nothing.
    EXPECT_TRUE(lock.TryLockNow());
    lock.Unlock();
  }
  CMutex toolkit;
  toolkit.Initialize(&kToolkit);
  EXPECT_DEATH(
      {
        lockorder::CExempt teardown(lockorder::EExempt::eTeardownAfterTheJobs);
        toolkit.Lock();
      },
      "the main thread never waits for a lock of the order but a leaf.*waits for: test toolkit");
  // In the teardown the order holds all the same.
  CMutex animation, set;
  animation.Initialize(&kAnimation);
  set.Initialize(&kSet);
  EXPECT_DEATH(
      {
        lockorder::CExempt teardown(lockorder::EExempt::eTeardownAfterTheJobs);
        animation.Lock();
        set.Lock();
      },
      "by rank.*waits for: test set.*while it holds: test animation");
  CMutex leaf, outside;
  leaf.Initialize(&kLeaf);
  outside.Initialize();
  for (CMutex* lock : {&leaf, &outside}) {
    lock->Lock();
    lock->Unlock();
  }
  int going = 0;
  const lockorder::SLock goingLock{&going, &kGoingFrame, &going, false};
  lockorder::WillWait(goingLock);
  lockorder::Taken(goingLock);
  lockorder::Released(goingLock.id);
  EXPECT_EQ(lockorder::HeldCount(), 0);
}

TEST_F(LockOrderCheck, WaitsForAnotherThreadBesideLocksThatNoOtherThreadWaitsForPass) {
  CMutex selection, frame, content, toolkit;
  selection.Initialize(&kSelection);
  frame.Initialize(&kFrame);
  content.Initialize(&kContent);
  toolkit.Initialize(&kEveryDocument);
  std::thread([&] {
    // The main thread only tries the document's locks of the order, and the
    // other jobs of the document stop with the job that holds them.
    selection.Lock();
    frame.Lock();
    content.Lock();
    WaitForAThread(lockorder::EThreadWait::eMainThread);
    WaitForAThread(lockorder::EThreadWait::eHelperEnd);
    content.Unlock();
    frame.Unlock();
    selection.Unlock();
    // A job's end, beside nothing.
    WaitForAThread(lockorder::EThreadWait::eJobEnd);
    // The toolkit across every wait for a thread, in its table's scope:
    // every wait for it sees its stop.
    toolkit.Lock();
    {
      lockorder::CExempt acrossPauses(lockorder::EExempt::eToolkitAcrossPauses);
      for (auto wait :
           {lockorder::EThreadWait::eMainThread, lockorder::EThreadWait::eJobEnd, lockorder::EThreadWait::eHelperEnd})
        WaitForAThread(wait);
    }
    toolkit.Unlock();
  }).join();
}

}  // namespace
