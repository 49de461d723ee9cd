#include "document_manager.h"

#include <tracelog.h>

CDocumentManager::~CDocumentManager() { DestroyContent(); }

bool CDocumentManager::Initialize() {
  try {
    m_DocListLock.Initialize();
  } catch (const char*) {
    return false;
  }
  return true;
}

void CDocumentManager::DestroyContent() { m_DocList.RemoveAll(); }

bool CDocumentManager::LockDocList(bool tryLock) { return m_DocListLock.Lock(tryLock, false); }

bool CDocumentManager::LockDocList() {
  if (IsMainThread()) return m_DocListLock.Lock(true, true);
  return m_DocListLock.Lock(false, false);
}

void CDocumentManager::UnlockDocList() { m_DocListLock.Unlock(); }

void CDocumentManager::ForEachDoc(bool tryLock, const std::function<void(CDXDoc*)>& visit) {
  WalkDocs([&] { return LockDocList(tryLock); }, visit);
}

void CDocumentManager::ForEachDoc(const std::function<void(CDXDoc*)>& visit) {
  WalkDocs([&] { return LockDocList(); }, visit);
}

void CDocumentManager::WalkDocs(const std::function<bool()>& lock, const std::function<void(CDXDoc*)>& visit) {
  // Lets the list go on every way out of the walk.
  struct SHeld {
    CDocumentManager* manager;
    bool held;
    ~SHeld() {
      if (held) manager->UnlockDocList();
    }
  };
  try {
    const SHeld hold{this, lock()};
    for (POSITION at = m_DocList.GetHeadPosition(); at != NULL;) visit(m_DocList.GetNext(at));
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    throw;
  } catch (CException* exception) {
    DEBUG_TRACE("\nCException() raised.");
    exception->Delete();
  }
}

void CDocumentManager::AddDoc(CDXDoc* document) {
  bool held = LockDocList();
  m_DocList.AddTail(document);
  if (held) UnlockDocList();
}

bool CDocumentManager::RemoveDoc(CDXDoc* document) {
  bool held = LockDocList();
  POSITION at = m_DocList.Find(document);
  if (at != NULL) m_DocList.RemoveAt(at);
  if (held) UnlockDocList();
  return at != NULL;
}

bool CDocumentManager::DocInList(CDXDoc* document) {
  bool held = LockDocList();
  bool found = m_DocList.Find(document) != NULL;
  if (held) UnlockDocList();
  return found;
}
