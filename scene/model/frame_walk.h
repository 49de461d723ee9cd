// The one walk over a frame's child entries that the frame conversions,
// level-of-detail passes and exports share (frame_conversion.cpp,
// frame_pmesh.cpp, frame_3ds.cpp, the progressive-mesh frame), and the
// copies those conversions make of the objects they meet.
#pragma once

#include <dx_thread.h>

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frame.h"
#include "objectlock.h"
#include "xfiledataobject.h"

// Visits the entries of frame that hold a live object, owned and referenced,
// in list order, while visit(entry, child) answers true. Before each entry the
// walk passes the job's pause and stop point: a stop request throws stopText,
// which the operation's GuardedCall (or its own handler) reports.
// The frame's lock, which guards its list, is held for the whole walk (a
// busy frame throws on the main thread): no deletion frees an entry or a
// child under it. visit may lock what lies below the frame (parent before
// child), never what lies above it.
template <class Visit>
void WalkChildEntries(CXFileDataObject* frame, CDXThread* thread, const char* stopText, Visit&& visit) {
  CObjectLock lock(frame, false);
  if (frame->IsDeleted()) return;
  CChildObjectList& children = frame->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    if (thread && !thread->WaitForThreadPlayingEvent()) throw stopText;
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* child = entry->GetXfileDataObject();
    if (child && !child->IsDeleted() && !visit(entry, child)) return;
  }
}

// An object held by reference whose source this conversion has already
// copied stays shared: the frame holds that copy by reference. True when so.
inline bool AddSharedCopy(CFrame* frame, CChildObject* entry, CDataObjectMap& map) {
  CXFileDataObject* copy = nullptr;
  if (!entry->IsReference() || !map.Lookup(entry->GetXfileDataObject(), copy)) return false;
  if (!frame->AddChildObject(eReferenceChild, copy, false))
    throw "\nError: The frame that the copy goes below has gone.";
  return true;
}

// A new copy made an owned child of frame, to be filled (FillCopy). A frame
// that a deletion has marked takes none: the copy is freed and the
// conversion fails.
template <class T>
T* AddNewCopy(CFrame* frame, std::unique_ptr<T> copy) {
  T* added = copy.get();
  if (!frame->AddOwnedChildObject(std::move(copy), false))
    throw "\nError: The frame that the copy goes below has gone.";
  return added;
}

// The objects that object owns, itself included, depth first.
inline void CollectOwned(CXFileDataObject* object, std::unordered_set<CXFileDataObject*>& out) {
  out.insert(object);
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    if (!entry->IsReference() && entry->GetXfileDataObject()) CollectOwned(entry->GetXfileDataObject(), out);
  }
}

// A copy that failed is taken back: the map forgets it and every copy made
// below it, and the frame lets it go, which deletes it; a copy the frame does
// not hold is deleted here.
inline void TakeBackCopy(CFrame* frame, CXFileDataObject* copy, CDataObjectMap& map) {
  std::unordered_set<CXFileDataObject*> gone;
  CollectOwned(copy, gone);
  std::vector<CXFileDataObject*> sources;
  for (POSITION pos = map.GetStartPosition(); pos;) {
    CXFileDataObject* source = nullptr;
    CXFileDataObject* made = nullptr;
    map.GetNextAssoc(pos, source, made);
    if (gone.count(made)) sources.push_back(source);
  }
  for (CXFileDataObject* source : sources) map.RemoveKey(source);
  if (frame->DeleteDirectChildObject(copy, false) == 0) delete copy;
}

// The copy, already an owned child of frame, is entered in the map and
// filled; a fill that fails, or throws, takes it back before the failure
// goes on (a false fill throws failure).
template <class Fill>
void FillCopy(CFrame* frame, CXFileDataObject* source, CXFileDataObject* copy, CDataObjectMap& map, Fill&& fill,
              const char* failure) {
  map.SetAt(source, copy);
  bool filled = false;
  try {
    filled = fill();
  } catch (...) {
    TakeBackCopy(frame, copy, map);
    throw;
  }
  if (filled) return;
  TakeBackCopy(frame, copy, map);
  throw failure;
}

// The source's child frame copied below frame as a Copy (name, transform,
// type and bounds) and filled by the same conversion. A frame that has left
// the world meanwhile gives the copy back, which is freed, and the
// conversion fails.
template <class Copy = CFrame, class Fill>
void CopyChildFrame(CFrame* frame, CFrame* source, CDataObjectMap& map, Fill&& fill, const char* shellFailure,
                    const char* fillFailure) {
  auto copy = std::make_unique<Copy>();
  if (!copy->InitializeShell(source)) throw shellFailure;
  Copy* added = copy.get();
  bool taken = false;
  try {
    taken = frame->AddChildRenderFrame(eOwnedChild, added, false);
  } catch (...) {
    TakeBackCopy(frame, copy.release(), map);
    throw;
  }
  if (!taken) throw "\nError: The frame that the copy goes below has gone.";
  copy.release();
  FillCopy(
      frame, source, added, map, [&] { return fill(added); }, fillFailure);
}
