// What the three .3ds operations share: the check after every toolkit call,
// the failure convention and the holders that give back toolkit records.
#pragma once

#include <afx.h>
#include <lock_order.h>
#include <tds.h>
#include <tracelog.h>
#include <windows.h>

#include <cstdio>
#include <new>
#include <string>

class CDXThread;

inline constexpr char k3dsFunctionFailed[] = "\n3ds function failed.";
// What the user is told when a file cannot be read as a .3ds file, before
// what is wrong with it.
inline constexpr char k3dsDoesNotOpen[] = "The file does not open as a .3ds file";
// What a job that is told to stop gives up with.
inline constexpr char k3dsStopRequested[] = "\nInfo: Requested to exit the thread.";
// What the main thread gives up with when a job holds the toolkit.
inline constexpr char k3dsToolkitBusy[] = "\nInfo: Cannot lock the .3ds toolkit: a job holds it.";

// The toolkit's recorded error texts on standard error, when the libraries'
// debug trace is on; the user is told the failure in words instead
// (ToolkitFailureText).
inline void Dump3dsErrors() {
  if constexpr (kDebugTraceOn) tdsDumpErrors(stderr);
}

// A recorded toolkit error: its texts go to the debug trace and, unless the
// toolkit ignores errors, the operation ends.
inline void Check3ds() {
  if (!tdsErrorPending()) return;
  Dump3dsErrors();
  if (!tdsIgnoreErrors()) throw k3dsFunctionFailed;
}

// text kept for the calling thread until its next failure, so that it can be
// thrown.
const char* Kept3dsFailureText(std::string text);

// Check3ds after a step that writes the file: a write or a close that the
// system refused gives the system's reason with the file that the user
// named ("Error: The saved file could not be written to the disk: <path>:
// No space left on device").
void Check3dsWritten(const char* path);

// Why the calling thread's last operation failed (Get3dsFailureText).
inline std::string& Last3dsFailure() {
  thread_local std::string text;
  return text;
}

// What the toolkit's first recorded error, the one that the others followed
// from, says is wrong with the file, in words ("a chunk inside it is damaged
// or cut short"), with the system's reason when it gave one.
inline std::string ToolkitFailureText() {
  const tdsErrorEntry* entries = tdsErrorList();
  const int code = entries[0].code != 0 ? entries[0].code : tdsErrorOverflow()->code;
  std::string words;
  switch (code) {
    case ERR_NO_MEM:
      return "there is not enough memory for it";
    case ERR_INVALID_CHUNK:
    case ERR_READING_DATABASE:
      return "a chunk inside it is damaged or cut short";
    case ERR_UNFOUND_CHUNK:
      return "a chunk that it needs is missing";
    case ERR_STRING_TOO_LONG:
      return "a name inside it is longer than a .3ds file allows";
    case ERR_CREATING_DATABASE:
      return "it holds no .3ds data";
    case ERR_TOO_MANY_FILES:
      return "too many .3ds files are open at once";
    case ERR_NO_SUCH_FILE:
    case ERR_OPENING_FILE:
      words = "it cannot be opened";
      break;
    case ERR_READING_FILE:
      words = "it cannot be read to its end";
      break;
    case ERR_WRITING_FILE:
    case ERR_CLOSING_FILE:
      words = "it cannot be written";
      break;
    default:
      return "its data do not make a .3ds file";
  }
  if (tdsSystemError() != 0) words += ": " + SystemErrorText(tdsSystemError());
  return words;
}

// Loads file into db (checked), with the names of objects and nodes that
// are longer than the records hold made to fit (tdsShortenLongNames): cut,
// or when that clashes, their first characters made unique as the program
// makes names unique (SetUniqueName). A read that the stop of thread ended
// throws the stop.
void Load3dsDatabase(tdsFile* file, tdsDatabase* db, CDXThread* thread = nullptr);

// Runs body; a thrown text, memory exhaustion or a framework exception
// gives false, and the reason stays for Get3dsFailureText: the text, or for
// a toolkit error the failure (as "The file does not open as a .3ds file")
// and what the toolkit found wrong in words. The toolkit's own texts go to
// the debug trace only.
template <class Body>
bool Guarded3ds(const char* failure, Body&& body) {
  const char* reason = nullptr;
  Last3dsFailure().clear();
  try {
    body();
    return true;
  } catch (const char* message) {
    reason = message;
  } catch (const std::bad_alloc&) {
    reason = "\nError: Out of memory.";
  } catch (CException* e) {
    e->Delete();
    reason = "\nCException() raised.";
  }
  if (reason == k3dsFunctionFailed) {
    Last3dsFailure() = std::string("Error: ") + failure + ": " + ToolkitFailureText() + ".";
  } else {
    DEBUG_TRACE("%s", reason);
    Last3dsFailure() = reason + (reason[0] == '\n');
  }
  return false;
}

// This library's copy of the toolkit, held for a whole import, export or
// copy: its error stack and open files are the process's, so the jobs of
// every document wait for it. A job holds it across its pause points, where
// the main thread may keep it paused for as long as a key is held; so a job
// that waits for it sees its stop (CDXThread::LockUnlessStopped), and a
// document that closes never waits for a job that waits for another
// document's paused job. The main thread, which that job's pause may wait
// for, tries it once (the program's jobs call, the main thread does not);
// another thread without a job waits plainly. It stands for the toolkit's
// own lock (tdsToolkitLock), which keeps apart the users of a copy without
// jobs.
class C3dsToolkitSection {
 public:
  explicit C3dsToolkitSection(CDXThread* thread);
  ~C3dsToolkitSection();
  C3dsToolkitSection(const C3dsToolkitSection&) = delete;
  C3dsToolkitSection& operator=(const C3dsToolkitSection&) = delete;

  // False when the job was told to stop before it had the toolkit, or the
  // main thread found it busy: nothing of the toolkit may be touched then.
  bool IsHeld() const { return m_held; }
  // The answer of an operation that did not get the toolkit: false, with
  // the stop or the busy toolkit as the reason (Get3dsFailureText).
  bool Refused() const;

 private:
  bool m_busy = false;
  bool m_held;
  lockorder::CExempt m_acrossPauses;
};

inline bool C3dsToolkitSection::Refused() const {
  Last3dsFailure() = (m_busy ? k3dsToolkitBusy : k3dsStopRequested) + 1;
  return false;
}

// Gives back a toolkit record or database when the scope ends.
template <class Record, void (*Release)(Record**)>
class C3dsHeld {
 public:
  C3dsHeld() = default;
  C3dsHeld(const C3dsHeld&) = delete;
  C3dsHeld& operator=(const C3dsHeld&) = delete;
  ~C3dsHeld() { Reset(); }
  Record* get() const { return m_p; }
  Record** operator&() { return &m_p; }
  Record* operator->() const { return m_p; }
  // Gives the record back now; the toolkit's verdict is checked.
  void Reset() {
    if (m_p) Release(&m_p);
    m_p = nullptr;
  }

 private:
  Record* m_p = nullptr;
};

using C3dsDatabase = C3dsHeld<tdsDatabase, tdsReleaseDatabase>;
using C3dsNameList = C3dsHeld<tdsNameList, tdsReleaseNameList>;
using C3dsMesh = C3dsHeld<tdsMesh, tdsReleaseMesh>;
using C3dsMaterial = C3dsHeld<tdsMaterial, tdsReleaseMaterial>;
using C3dsMotion = C3dsHeld<tdsObjectMotion, tdsReleaseObjectMotion>;

// Closes every toolkit file when the operation ends, however it ends.
class C3dsFilesCloser {
 public:
  C3dsFilesCloser() = default;
  C3dsFilesCloser(const C3dsFilesCloser&) = delete;
  C3dsFilesCloser& operator=(const C3dsFilesCloser&) = delete;
  ~C3dsFilesCloser() { tdsCloseAllFiles(); }
};

// A file written beside its target, under a name of its own, that takes the
// target's place only once it is whole, so that a failed write leaves the
// target as it was. A target that is a symbolic link is followed; one that
// is not a regular file (a folder, a device, a pipe) is refused. An existing
// target's permissions carry over. Failures are thrown as texts.
class C3dsReplacedFile {
 public:
  explicit C3dsReplacedFile(const char* path);
  C3dsReplacedFile(const C3dsReplacedFile&) = delete;
  C3dsReplacedFile& operator=(const C3dsReplacedFile&) = delete;
  // Removes the partial file unless it took the target's place.
  ~C3dsReplacedFile();

  // Where to write.
  const char* Path() const { return m_temporary.c_str(); }
  // The written (and closed) file replaces the target.
  void Commit();

 private:
  std::string m_target;
  std::string m_temporary;
  // The descriptor that made the temporary file: it holds the file's lock,
  // which tells other saves that it is being written, until the file is
  // renamed or removed.
  int m_lock = -1;
  bool m_committed = false;
};
