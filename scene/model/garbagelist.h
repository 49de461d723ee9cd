// Deferred freeing of data objects that another thread may still be drawing
// or showing, and the queue of new frames waiting for their parent.
#pragma once

#include <afxtempl.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "xfiledataobject.h"

class CFrame;
class CLightFrame;

class CFDOGarbageList {
 public:
  CFDOGarbageList();
  ~CFDOGarbageList();
  CFDOGarbageList(const CFDOGarbageList&) = delete;
  CFDOGarbageList& operator=(const CFDOGarbageList&) = delete;

  void Initialize();
  void DestroyContent();

  bool LockGarbageList(bool tryLock);
  bool TryLockGarbageList();
  void UnlockGarbageList();

  // Hands the object over: the list owns it from now on.
  void AddObject(CXFileDataObject* object);
  // Frees every queued object, waiting for the list's lock.
  void DestroyGarbageList();
  // Frees every queued object unless the list is busy; never waits.
  void TryDestroyGarbageList();

  // Whether the object at this address was freed by the list. The address is
  // only compared, never read, so it may point at freed memory.
  bool IsDeleted(CXFileDataObject* object);
  bool NotDeleted(CXFileDataObject* object) { return !IsDeleted(object); }

  // A data object now lives at this address: whatever was freed there before
  // is no longer the object behind it.
  void ForgetAddress(CXFileDataObject* object);

 protected:
  void ClearContent();

 private:
  enum class EFree { eWait, eTry };
  void FreeQueue(EFree mode);

  CTypedPtrList<CPtrList, CXFileDataObject*> m_queue;
  HANDLE m_lock;
  bool m_lockValid;
  // Address of each freed object -> the unique id it had.
  CMapPtrToPtr m_freed;
  // Guards m_freed alone, so that constructing a data object never waits for
  // a thread that is freeing the queue.
  std::mutex m_freedLock;
};

// What one deletion took out of the world and has not freed yet: the entries
// that it took out of their objects' lists, each with what it owns, and the
// objects that it took out of the world's top-level list. Nothing of the
// world points at them any more; they stay whole until this goes, which
// frees them.
class CDeletedObjects {
 public:
  CDeletedObjects() = default;
  ~CDeletedObjects();
  CDeletedObjects(const CDeletedObjects&) = delete;
  CDeletedObjects& operator=(const CDeletedObjects&) = delete;

  void KeepEntry(CChildObject* entry) { m_entries.push_back(entry); }
  void KeepObject(CXFileDataObject* object) { m_objects.push_back(object); }
  // Room for as many more entries.
  void ReserveEntries(std::size_t entries) { m_entries.reserve(m_entries.size() + entries); }
  // What goes with the objects and names none of them (the lists of a load
  // that made them), let go of after them.
  void KeepAlong(std::shared_ptr<void> along) { m_along.push_back(std::move(along)); }
  // A light that left its lights manager: the manager's watchers, which
  // show it in windows, are told on the main thread. Kept or not, the light
  // is only compared then.
  void KeepLeavingLight(CLightFrame* light) { m_leavingLights.push_back(light); }
  bool IsEmpty() const {
    return m_entries.empty() && m_objects.empty() && m_leavingLights.empty() && m_along.empty();
  }
  // The entries kept, in the order in which they left their lists.
  const std::vector<CChildObject*>& GetEntries() const { return m_entries; }
  // The lights that left their manager, in the order in which they left.
  const std::vector<CLightFrame*>& GetLeavingLights() const { return m_leavingLights; }
  // Every object that goes: the objects kept and those that the kept entries
  // own, with all that they own, each once, parents first.
  std::vector<CXFileDataObject*> GetGoingObjects() const;
  // The deletion took animation sets out of the world's list.
  void SetAnimationSetsChanged() { m_animationSetsChanged = true; }
  bool AnimationSetsChanged() const { return m_animationSetsChanged; }

 private:
  std::vector<CChildObject*> m_entries;
  std::vector<CXFileDataObject*> m_objects;
  std::vector<CLightFrame*> m_leavingLights;
  std::vector<std::shared_ptr<void>> m_along;
  bool m_animationSetsChanged = false;
};

// While one lives, what its thread frees through an object's child list
// (an entry and what it owns) or through FreeDataObject is kept instead, in
// order, and handed over when it goes (nothing when nothing was kept), last
// in, first out when they nest.
class CDeferredFreeing {
 public:
  using CHandOver = std::function<void(std::unique_ptr<CDeletedObjects>)>;
  explicit CDeferredFreeing(CHandOver handOver);
  ~CDeferredFreeing();
  CDeferredFreeing(const CDeferredFreeing&) = delete;
  CDeferredFreeing& operator=(const CDeferredFreeing&) = delete;

  CDeletedObjects& GetKept() { return *m_kept; }
  // The scope in force on the calling thread, NULL when none.
  static CDeferredFreeing* Current();

 private:
  std::unique_ptr<CDeletedObjects> m_kept;
  CHandOver m_handOver;
  CDeferredFreeing* m_previous;
};

// Frees the object, or keeps it in the scope of deferred freeing in force
// on the calling thread.
void FreeDataObject(CXFileDataObject* object);
// The same for an entry taken out of its list, with what it owns.
void FreeChildEntry(CChildObject* entry);

// What a stopped job let go, which nothing else names any more, freed on a
// thread of its own: whoever waits for the job's end (a document's close)
// does not wait for the freeing too, which for the frames of a large import
// takes seconds. Freed at once when no thread can be started.
void FreeInBackground(std::unique_ptr<CDeletedObjects> deleted);
// Waits until all that was handed over has been freed: before the device
// goes, at the end of a batch run and at the program's end.
void FinishBackgroundFreeing();

// A frame waiting to be attached to its parent.
class CNewFrame {
 public:
  CNewFrame() { ClearContent(); }
  CNewFrame(CFrame* frame, CFrame* parent, EChildObjectType type) : m_frame(frame), m_parent(parent), m_type(type) {}
  CNewFrame& operator=(const CNewFrame& other) = default;
  CNewFrame(const CNewFrame& other) = default;

  CFrame* GetFrame() const { return m_frame; }
  CFrame* GetParentFrame() const { return m_parent; }
  EChildObjectType GetType() const { return m_type; }
  void DeleteFrame();

 protected:
  void ClearContent() {
    m_frame = nullptr;
    m_parent = nullptr;
    m_type = eOwnedChild;
  }

 private:
  CFrame* m_frame;
  CFrame* m_parent;
  EChildObjectType m_type;
};

// First in, first out; used from one thread at a time, so it has no lock.
class CNewFrameList {
 public:
  CNewFrameList() : m_queue(10) {}
  ~CNewFrameList() { DestroyContent(); }

  void AddObject(CFrame* frame, CFrame* parent, EChildObjectType type);
  // Attaches every queued frame to its parent, or frees it when it has none
  // or the parent does not take it.
  void ProcessList();
  // Empties the queue; the frames named in it are not freed.
  void DestroyContent() { m_queue.RemoveAll(); }
  INT_PTR GetCount() const { return m_queue.GetCount(); }

 private:
  CList<CNewFrame, CNewFrame&> m_queue;
};

extern CFDOGarbageList g_FDOGarbageList;
extern CNewFrameList g_newFrameList;
