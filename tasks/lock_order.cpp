#include "lock_order.h"

#ifdef VOREVER_LOCK_ORDER

#include <dx_mutex.h>
#include <execinfo.h>
#include <pthread.h>
#include <sanitizer_sync.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#define VOREVER_SANITIZER_SYMBOLS 1
#endif

namespace lockorder {

namespace {

// The return addresses kept of a take: the checker's own call, the lock's
// and its holder's, and the callers that say where the take is.
constexpr int kPlaceFrames = 16;

struct SHeld {
  SLock lock;
  unsigned depth;
  void* place[kPlaceFrames];
};

// The locks that the thread holds, the first taken first: a plain value
// with no destructor (the sanitizers' allocators and the graphics driver's
// own thread-local storage do not mix with one), its records in place up to
// kInline and in a block of their own past that, freed when the thread
// holds none.
constexpr unsigned kInline = 16;

struct SHeldLocks {
  SHeld* more;
  unsigned count;
  unsigned capacity;
  SHeld first[kInline];
};

thread_local SHeldLocks t_held;

SHeld* Items() { return t_held.more ? t_held.more : t_held.first; }

SHeld* FindId(const void* id) {
  SHeld* items = Items();
  for (unsigned i = t_held.count; i-- > 0;)
    if (items[i].lock.id == id) return &items[i];
  return nullptr;
}

SHeld* Append() {
  const unsigned capacity = t_held.more ? t_held.capacity : kInline;
  if (t_held.count == capacity) {
    auto* grown = static_cast<SHeld*>(std::malloc(sizeof(SHeld) * capacity * 2));
    if (!grown) std::abort();
    std::memcpy(grown, Items(), sizeof(SHeld) * t_held.count);
    std::free(t_held.more);
    t_held.more = grown;
    t_held.capacity = capacity * 2;
  }
  return &Items()[t_held.count++];
}

void Remove(SHeld* held) {
  SHeld* items = Items();
  const unsigned index = static_cast<unsigned>(held - items);
  std::memmove(items + index, items + index + 1, sizeof(SHeld) * (t_held.count - index - 1));
  if (--t_held.count == 0 && t_held.more) {
    std::free(t_held.more);
    t_held.more = nullptr;
    t_held.capacity = 0;
  }
}

// The thread's stack, for the walk over its frames.
struct SStack {
  std::uintptr_t low;
  std::uintptr_t high;
};

thread_local SStack t_stack;

// The return addresses of the calling frames, through their frame pointers
// (the debug builds keep them in the system's code), but for the checker's
// own skip frames; the walk stops at the first frame pointer that does not
// lead further up the thread's stack.
__attribute__((noinline, no_sanitize("address", "thread", "undefined"))) void CapturePlace(void** place, int skip) {
  if (t_stack.high == 0) {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      void* address = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
        t_stack.low = reinterpret_cast<std::uintptr_t>(address);
        t_stack.high = t_stack.low + size;
      }
      pthread_attr_destroy(&attributes);
    }
  }
  int n = 0;
  auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  while (n < kPlaceFrames && frame >= t_stack.low && frame + 2 * sizeof(void*) <= t_stack.high &&
         frame % sizeof(void*) == 0) {
    void* const* slots = reinterpret_cast<void* const*>(frame);
    if (!slots[1]) break;
    if (skip > 0)
      --skip;
    else
      place[n++] = slots[1];
    const auto next = reinterpret_cast<std::uintptr_t>(slots[0]);
    if (next <= frame) break;
    frame = next;
  }
  for (; n < kPlaceFrames; ++n) place[n] = nullptr;
}

ERank RankOf(const SLock& lock) { return lock.lockClass ? lock.lockClass->rank : ERank::eUnranked; }

// The rank's number in docs/jobs.md (0: outside the order).
int Numbered(ERank rank) {
  switch (rank) {
    case ERank::eUnranked:
      return 0;
    case ERank::eExchangeToolkit:
    case ERank::eSceneToolkit:
    case ERank::eFrameSelection:
    case ERank::ePMeshSelection:
    case ERank::eHitSelection:
      return 1;
    case ERank::eWorldList:
      return 2;
    case ERank::eAnimationSet:
    case ERank::eAnimation:
      return 3;
    case ERank::eFrame:
      return 4;
    case ERank::eFrameContent:
    case ERank::eMeshBuffers:
    case ERank::eSkinWeights:
      return 5;
    case ERank::eLeaf:
      return 6;
  }
  return 0;
}

// The render hierarchy as the frames' owners tell it (FrameParent,
// FrameGone): each frame that has or had a parent, and each frame that is or
// was a parent, with a serial of its own, so that a frame made at the
// address of one that went is not taken for it (a child whose parent went
// names it by the serial it had). Kept under the record's own lock, taken
// under nothing else and hidden from the sanitizer of threads, as the Win32
// layer's own locks are: seen, it would order every two threads that wait
// for a frame, and the sanitizer would miss the races between them.
struct SFrameRecord {
  const void* parent = nullptr;
  std::uint64_t parentSerial = 0;
  std::uint64_t serial = 0;
  // The last climb that passed the frame.
  std::uint64_t climb = 0;
};

struct SFrameRecords {
  std::mutex lock;
  std::unordered_map<const void*, SFrameRecord> frames;
  std::uint64_t serials = 0;
  std::uint64_t climbs = 0;
};

SFrameRecords& Records() {
  // Never freed: frames go until the process ends.
  static SFrameRecords* records = new SFrameRecords;
  return *records;
}

SFrameRecord& RecordOf(SFrameRecords& records, const void* frame) {
  auto [found, made] = records.frames.try_emplace(frame);
  if (made) found->second.serial = ++records.serials;
  return found->second;
}

bool IsHeldFrame(const SHeld& held) {
  const SLock& lock = held.lock;
  return RankOf(lock) == ERank::eFrame && lock.object && !lock.objectMayGo;
}

// Of the frames that the thread holds, the first taken that lies below frame
// (frame is one of its ancestors), or NULL. The climbs read the record
// alone: the parents of frames that the thread does not hold may change or
// go meanwhile, and the record never reads them. A frame held through a
// handle of its own is not climbed from, its address may name a new frame
// by now, until the thread has found it alive under that handle (HeldAlive).
// A climb stops at a frame that an earlier climb of the same wait
// has passed, whose ancestors it has seen.
const SHeld* HeldFrameBelow(const void* frame) {
  const SHeld* items = Items();
  bool holdsFrames = false;
  for (unsigned i = 0; i < t_held.count && !holdsFrames; ++i) holdsFrames = IsHeldFrame(items[i]);
  if (!holdsFrames) return nullptr;
  SFrameRecords& records = Records();
  win32::sanitizer::Hidden hidden;
  std::lock_guard<std::mutex> guard(records.lock);
  const std::uint64_t climb = ++records.climbs;
  const auto end = records.frames.end();
  for (unsigned i = 0; i < t_held.count; ++i) {
    if (!IsHeldFrame(items[i])) continue;
    for (auto at = records.frames.find(items[i].lock.object); at != end && at->second.climb != climb;) {
      at->second.climb = climb;
      const SFrameRecord& record = at->second;
      if (!record.parent) break;
      const auto parent = records.frames.find(record.parent);
      if (parent == end || parent->second.serial != record.parentSerial) break;
      if (record.parent == frame) return &items[i];
      at = parent;
    }
  }
  return nullptr;
}

// The rule that forbids waiting for lock while the thread holds held, or
// NULL when none does; below is the first held frame that lies below the
// frame waited for (HeldFrameBelow), if any.
const char* Forbids(const SHeld& held, const SLock& lock, const SHeld* below) {
  const ERank heldRank = RankOf(held.lock);
  const ERank rank = RankOf(lock);
  if (heldRank == ERank::eLeaf) return "nothing is waited for while a leaf is held";
  if (heldRank == ERank::eUnranked || rank == ERank::eUnranked || heldRank < rank) return nullptr;
  if (heldRank == ERank::eFrame && rank == ERank::eFrame)
    return &held == below ? "a frame is never waited for while a frame below it is held" : nullptr;
  if (heldRank == ERank::eFrameContent && rank == ERank::eFrameContent) return nullptr;
  return "a lock is waited for only after every lock that the thread holds (by rank)";
}

// The one table of the waits that break the order where they cannot
// deadlock: within a scope of its entry, a thread waits for a lock ranked
// from waitedFirst to waitedLast beside held locks ranked from heldFirst to
// heldLast; with madeOnly, for such a lock only when the thread made it
// within the scope (Made). An entry for the waits for another thread
// (forThreads) lets the thread wait for any thread beside those held locks.
// An entry for the main thread (forMainThread) lets it wait for a lock ranked
// from waitedFirst to waitedLast, which it only tries elsewhere; what it
// holds meanwhile is checked as on every thread.
struct SExemption {
  EExempt entry;
  ERank waitedFirst, waitedLast;
  ERank heldFirst, heldLast;
  bool madeOnly;
  const char* reason;
  bool forThreads = false;
  bool forMainThread = false;
};

constexpr SExemption kExemptions[] = {
    {EExempt::eWalkBelowAFrame, ERank::eAnimationSet, ERank::eAnimation, ERank::eFrame, ERank::eFrame, false,
     "A save writes, and a substitution of references walks, every object below the frame it holds, the frame's "
     "sets and animations among them. The one road that takes a set before a frame, the animation pass, runs on "
     "the main thread (the frame loop's), which only tries the frames."},
    {EExempt::eNewUnderADeletion, ERank::eFrameContent, ERank::eFrameContent, ERank::eFrameSelection,
     ERank::eSkinWeights, true,
     "A deletion holds every lock of the world (each taken by a try). The holders that it asks to let go make new "
     "objects under them (a material list's stand-in, a connectivity group's own copy of a material) and its walks "
     "then meet them: no other thread reaches a new object, whose only way in is an object that the deletion "
     "holds. The waits for every other lock of their rank are checked."},
    {EExempt::eToolkitAcrossPauses, ERank::eUnranked, ERank::eUnranked, ERank::eExchangeToolkit, ERank::eSceneToolkit, false,
     "An import or an export of a .3ds file holds the toolkit across its pause points, where the main thread may keep "
     "it paused. Every wait for the toolkit sees the waiting job's stop (CDXThread::LockUnlessStopped), so a "
     "document that closes stops its jobs whatever the job of another document that holds the toolkit waits for; "
     "the main thread never waits for the toolkit.",
     true},
    {EExempt::eTeardownAfterTheJobs, ERank::eFrameSelection, ERank::eSkinWeights, ERank::eUnranked, ERank::eLeaf,
     false,
     "A document's destruction runs once its jobs have ended (a document whose set-up failed started none), and a "
     "world goes for good (DestroyForGood) only there or in its own destructor, when no job is left that reaches "
     "it: nobody else holds the locks of the document and its world then, and the main thread waits for them as "
     "it lets them go. The toolkit's locks, which the jobs of every document take, are not among them.",
     false, true},
};

// The entries whose scopes the thread is in, the innermost last.
constexpr int kExemptDepth = 8;
thread_local EExempt t_exempt[kExemptDepth];
thread_local int t_exemptCount;

// The locks that the thread made within the scopes of the entries whose
// exemption is for those alone, while it is in one: a plain value, as
// t_held, its block freed when the last such scope ends.
struct SMadeLocks {
  const void** ids;
  unsigned count;
  unsigned capacity;
};

thread_local SMadeLocks t_made;

bool ForMadeOnly(EExempt entry) {
  for (const SExemption& exemption : kExemptions)
    if (exemption.entry == entry) return exemption.madeOnly;
  return false;
}

bool InMadeOnlyScope() {
  for (int i = 0; i < t_exemptCount; ++i)
    if (ForMadeOnly(t_exempt[i])) return true;
  return false;
}

bool IsMade(const void* id) {
  // The last made are the likeliest waited for.
  for (unsigned i = t_made.count; i-- > 0;)
    if (t_made.ids[i] == id) return true;
  return false;
}

bool IsExempt(const SHeld& held, const SLock& lock) {
  const ERank heldRank = RankOf(held.lock);
  const ERank rank = RankOf(lock);
  for (int i = 0; i < t_exemptCount; ++i) {
    for (const SExemption& exemption : kExemptions) {
      if (exemption.entry == t_exempt[i] && !exemption.forThreads && !exemption.forMainThread &&
          rank >= exemption.waitedFirst &&
          rank <= exemption.waitedLast && heldRank >= exemption.heldFirst && heldRank <= exemption.heldLast &&
          (!exemption.madeOnly || IsMade(lock.id)))
        return true;
    }
  }
  return false;
}

// Whether a scope of the thread lets it wait for another thread beside held.
bool IsExemptForThreads(const SHeld& held) {
  const ERank heldRank = RankOf(held.lock);
  for (int i = 0; i < t_exemptCount; ++i) {
    for (const SExemption& exemption : kExemptions) {
      if (exemption.entry == t_exempt[i] && exemption.forThreads && heldRank >= exemption.heldFirst &&
          heldRank <= exemption.heldLast)
        return true;
    }
  }
  return false;
}

// Whether the main thread only tries lock: every lock of the order but the
// leaves, which are held for a copy and which it waits for.
bool OnlyTriedOnTheMainThread(const SLock& lock) {
  const ERank rank = RankOf(lock);
  return rank != ERank::eUnranked && rank != ERank::eLeaf;
}

// Whether a scope of the main thread lets it wait for lock.
bool IsExemptOnTheMainThread(const SLock& lock) {
  const ERank rank = RankOf(lock);
  for (int i = 0; i < t_exemptCount; ++i) {
    for (const SExemption& exemption : kExemptions) {
      if (exemption.entry == t_exempt[i] && exemption.forMainThread && rank >= exemption.waitedFirst &&
          rank <= exemption.waitedLast)
        return true;
    }
  }
  return false;
}

// Whether lock is that of an object in its own destruction, which its
// destroyer waits for: nobody else reaches the object.
bool IsOfAGoingObject(const SLock& lock) {
  const SLockClass* lockClass = lock.lockClass;
  return lock.object && !lock.objectMayGo && lockClass && lockClass->going && lockClass->going(lock.object);
}

// The rule that forbids waiting for another thread while the thread holds
// held, or NULL when none does. The other thread may wait meanwhile for what
// the thread holds: the main thread, which gives back the jobs' pause, for
// the leaves and the locks outside the order (it only tries the others); a
// job, which was told to stop, for every lock of its document and those
// outside the order; any thread, a job of another document among them, for
// a lock of every document, and none of them sees a stop there unless the
// table says so.
const char* ForbidsWaitForThread(const SHeld& held, EThreadWait wait) {
  const ERank heldRank = RankOf(held.lock);
  if (heldRank == ERank::eLeaf) return "nothing is waited for while a leaf is held";
  if (held.lock.lockClass && held.lock.lockClass->everyDocument) {
    return IsExemptForThreads(held) ? nullptr
                                    : "no thread waits for another thread while it holds a lock that the jobs of "
                                      "every document wait for";
  }
  if (wait == EThreadWait::eMainThread && heldRank == ERank::eUnranked)
    return "no thread waits for the main thread while it holds a lock outside the order";
  if (wait == EThreadWait::eJobEnd) return "no thread waits for a job's end while it holds a lock";
  return nullptr;
}

const char* ThreadWaited(EThreadWait wait) {
  switch (wait) {
    case EThreadWait::eMainThread:
      return "the main thread (a pause point, a call run on the main thread, a message box)";
    case EThreadWait::eJobEnd:
      return "a job's end";
    case EThreadWait::eHelperEnd:
      return "the end of a thread that takes no lock";
  }
  return "another thread";
}

void PrintLock(std::FILE* out, const char* role, const SLock& lock) {
  const SLockClass* lockClass = lock.lockClass;
  const char* name = nullptr;
  if (lockClass && lockClass->name && lock.object && !lock.objectMayGo) name = lockClass->name(lock.object);
  std::fprintf(out, "  %s: %s (rank %d) of %p%s%s%s, lock %p%s\n", role, lockClass ? lockClass->what : "a lock",
               Numbered(RankOf(lock)), lock.object, name ? " \"" : "", name ? name : "", name ? "\"" : "", lock.id,
               lock.objectMayGo ? ", held through a handle of its own" : "");
}

void PrintPlace(std::FILE* out, const char* title, void* const* place) {
  std::fprintf(out, "    %s:\n", title);
  for (int i = 0; i < kPlaceFrames && place[i]; ++i) {
    // A return address lies just after its call.
    void* pc = static_cast<char*>(place[i]) - 1;
#ifdef VOREVER_SANITIZER_SYMBOLS
    char text[1024];
    __sanitizer_symbolize_pc(pc, "%F %L", text, sizeof(text));
    std::fprintf(out, "      #%d %p %s\n", i, pc, text);
#else
    char** text = backtrace_symbols(&pc, 1);
    std::fprintf(out, "      #%d %s\n", i, text ? text[0] : "?");
    std::free(text);
#endif
  }
}

// Every lock that the thread holds.
void ReportAllHeld(std::FILE* out) {
  // A deletion holds every lock of the world: the last ones taken are told.
  constexpr unsigned kTold = 64;
  const unsigned first = t_held.count > kTold ? t_held.count - kTold : 0;
  std::fprintf(out, "  the locks the thread holds, the first taken first (%u, the last %u of them told):\n",
               t_held.count, t_held.count - first);
  const SHeld* items = Items();
  for (unsigned i = first; i < t_held.count; ++i) PrintLock(out, "  held", items[i].lock);
}

// What the thread holds, after the wait: the lock that forbids it, where it
// was taken, and every lock held.
void ReportHeld(std::FILE* out, const SHeld& held) {
  PrintLock(out, "while it holds", held.lock);
  PrintPlace(out, "taken at", held.place);
  ReportAllHeld(out);
}

void Report(std::FILE* out, const char* rule, const SHeld& held, const SLock& lock, void* const* here) {
  std::fprintf(out, "\nLock order breached: %s (docs/jobs.md, \"Lock order\").\n", rule);
  PrintLock(out, "waits for", lock);
  PrintPlace(out, "waiting at", here);
  ReportHeld(out, held);
}

[[noreturn, gnu::noinline]] void Breach(const char* rule, const SHeld& held, const SLock& lock) {
  void* here[kPlaceFrames];
  // Past Breach and WillWait.
  CapturePlace(here, 2);
  Report(stderr, rule, held, lock, here);
  std::fflush(stderr);
  std::abort();
}

// The main thread's wait for a lock that it only tries, whatever it holds.
[[noreturn, gnu::noinline]] void BreachOnTheMainThread(const SLock& lock) {
  void* here[kPlaceFrames];
  // Past BreachOnTheMainThread and WillWait.
  CapturePlace(here, 2);
  std::fprintf(stderr,
               "\nLock order breached: the main thread never waits for a lock of the order but a leaf, it tries "
               "once, outside a teardown whose jobs have ended (docs/jobs.md, \"Lock order\").\n");
  PrintLock(stderr, "waits for", lock);
  PrintPlace(stderr, "waiting at", here);
  ReportAllHeld(stderr);
  std::fflush(stderr);
  std::abort();
}

[[noreturn, gnu::noinline]] void BreachOfThreadWait(const char* rule, const SHeld& held, EThreadWait wait) {
  void* here[kPlaceFrames];
  // Past BreachOfThreadWait and WillWaitForThread.
  CapturePlace(here, 2);
  std::fprintf(stderr, "\nLock order breached: %s (docs/jobs.md, \"Lock order\").\n", rule);
  std::fprintf(stderr, "  waits for: %s\n", ThreadWaited(wait));
  PrintPlace(stderr, "waiting at", here);
  ReportHeld(stderr, held);
  std::fflush(stderr);
  std::abort();
}

// A message box asked for on a job's thread waits for the main thread, the
// desktop's, to answer it (shell/document: an import's or an export's
// failure); the main thread shows its own at once.
void WillWaitForABox() {
  if (!IsMainThread()) WillWaitForThread(EThreadWait::eMainThread);
}

[[maybe_unused]] const MessageBoxWaitHook kBoxesTold = SetMessageBoxWaitHook(WillWaitForABox);

}  // namespace

void WillWaitForThread(EThreadWait wait) {
  const SHeld* items = Items();
  for (unsigned i = 0; i < t_held.count; ++i) {
    if (const char* rule = ForbidsWaitForThread(items[i], wait)) BreachOfThreadWait(rule, items[i], wait);
  }
}

void WillWait(const SLock& lock) {
  if (!lock.id || FindId(lock.id)) return;
  if (OnlyTriedOnTheMainThread(lock) && IsMainThread() && !IsExemptOnTheMainThread(lock) && !IsOfAGoingObject(lock))
    BreachOnTheMainThread(lock);
  const SHeld* below = RankOf(lock) == ERank::eFrame && lock.object ? HeldFrameBelow(lock.object) : nullptr;
  const SHeld* items = Items();
  for (unsigned i = 0; i < t_held.count; ++i) {
    const char* rule = Forbids(items[i], lock, below);
    if (!rule || IsExempt(items[i], lock)) continue;
    if (IsOfAGoingObject(lock)) return;
    Breach(rule, items[i], lock);
  }
}

void Taken(const SLock& lock) {
  if (!lock.id) return;
  if (SHeld* held = FindId(lock.id)) {
    ++held->depth;
    return;
  }
  SHeld* held = Append();
  held->lock = lock;
  held->depth = 1;
  // Past Taken.
  CapturePlace(held->place, 1);
}

void HeldAlive(const void* id) {
  if (SHeld* held = id ? FindId(id) : nullptr) held->lock.objectMayGo = false;
}

void Released(const void* id) {
  if (!id) return;
  SHeld* held = FindId(id);
  if (held && --held->depth == 0) Remove(held);
}

int HeldCount() { return static_cast<int>(t_held.count); }

void FrameParent(const void* frame, const void* parent) {
  if (!frame) return;
  SFrameRecords& records = Records();
  win32::sanitizer::Hidden hidden;
  std::lock_guard<std::mutex> guard(records.lock);
  if (!parent) {
    // A frame without a record has had no parent and is no parent yet.
    const auto found = records.frames.find(frame);
    if (found != records.frames.end()) found->second.parent = nullptr;
    return;
  }
  const std::uint64_t parentSerial = RecordOf(records, parent).serial;
  SFrameRecord& record = RecordOf(records, frame);
  record.parent = parent;
  record.parentSerial = parentSerial;
}

void FrameGone(const void* frame) {
  SFrameRecords& records = Records();
  win32::sanitizer::Hidden hidden;
  std::lock_guard<std::mutex> guard(records.lock);
  records.frames.erase(frame);
}

void Made(const void* id) {
  if (!id || !InMadeOnlyScope()) return;
  if (t_made.count == t_made.capacity) {
    const unsigned capacity = t_made.capacity ? t_made.capacity * 2 : 16;
    auto* grown = static_cast<const void**>(std::realloc(t_made.ids, sizeof(const void*) * capacity));
    if (!grown) std::abort();
    t_made.ids = grown;
    t_made.capacity = capacity;
  }
  t_made.ids[t_made.count++] = id;
}

CExempt::CExempt(EExempt entry) : m_entry(entry) {
  if (t_exemptCount < kExemptDepth) t_exempt[t_exemptCount++] = entry;
}

CExempt::~CExempt() {
  // The innermost scope of the entry goes, whichever ends first.
  for (int i = t_exemptCount; i-- > 0;) {
    if (t_exempt[i] != m_entry) continue;
    for (int j = i; j + 1 < t_exemptCount; ++j) t_exempt[j] = t_exempt[j + 1];
    --t_exemptCount;
    break;
  }
  if (InMadeOnlyScope()) return;
  std::free(t_made.ids);
  t_made = SMadeLocks{};
}

}  // namespace lockorder

#endif
