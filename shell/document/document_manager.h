// CDocumentManager: the list of open documents with its lock.
#pragma once

#include <afxtempl.h>
#include <afxwin.h>
#include <dx_mutex.h>

#include <functional>

class CDXDoc;

class CDocumentManager {
 public:
  CDocumentManager() = default;
  virtual ~CDocumentManager();

  bool Initialize();
  void DestroyContent();

  // With tryLock the lock is tried once and a busy list raises
  // "Info: Cannot lock the CMutex object."; otherwise it is waited for.
  // TRUE when the lock is held.
  bool LockDocList(bool tryLock);
  // On the main thread the lock is only tried (the list is the main thread's).
  bool LockDocList();
  void UnlockDocList();
  // The lock as LockDocList() takes it, held for the caller's scope.
  CMutexLock HoldDocList() { return CMutexLock(m_DocListLock, IsMainThread()); }

  // Visits every listed document under the list's lock, taken as
  // LockDocList(tryLock) takes it: a busy list with tryLock raises the lock's
  // message before any document is visited, so the whole pass is skipped. A
  // message string that a visit raises ends the walk and goes on to the
  // caller; an MFC exception ends the walk and is deleted. The lock is let go
  // whatever happens.
  void ForEachDoc(bool tryLock, const std::function<void(CDXDoc*)>& visit);
  // The same walk under the lock as LockDocList() takes it: on the main
  // thread a busy list is walked without it.
  void ForEachDoc(const std::function<void(CDXDoc*)>& visit);

  void AddDoc(CDXDoc* document);
  bool RemoveDoc(CDXDoc* document);
  bool DocInList(CDXDoc* document);
  CTypedPtrList<CPtrList, CDXDoc*>* GetDocList() { return &m_DocList; }

 private:
  // The walk of both forms, under the list's lock taken as Lock(tryOnly, noThrow).
  void WalkDocs(bool tryOnly, bool noThrow, const std::function<void(CDXDoc*)>& visit);

  CTypedPtrList<CPtrList, CDXDoc*> m_DocList;
  CMutex m_DocListLock;
};
