/*
 * Keeps the open documents' pointers in a list guarded by one mutex. Adding, removing and finding
 * take that lock for their scope through HoldDocList, and the walks visit each document while a
 * scoped CMutexLock holds it.
 */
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

// Drops the pointers only; the documents themselves are not deleted.
void CDocumentManager::DestroyContent() { m_DocList.RemoveAll(); }

bool CDocumentManager::LockDocList(bool tryLock) { return m_DocListLock.Lock(tryLock, false); }

bool CDocumentManager::LockDocList() {
  // Tried without throwing: a busy list gives false rather than a wait.
  if (IsMainThread()) return m_DocListLock.Lock(true, true);
  return m_DocListLock.Lock(false, false);
}

void CDocumentManager::UnlockDocList() { m_DocListLock.Unlock(); }

void CDocumentManager::ForEachDoc(bool tryLock, const std::function<void(CDXDoc*)>& visit) {
  WalkDocs(tryLock, false, visit);
}

void CDocumentManager::ForEachDoc(const std::function<void(CDXDoc*)>& visit) {
  WalkDocs(IsMainThread(), IsMainThread(), visit);
}

void CDocumentManager::WalkDocs(bool tryOnly, bool noThrow, const std::function<void(CDXDoc*)>& visit) {
  try {
    CMutexLock lock(m_DocListLock, tryOnly, noThrow);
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
  CMutexLock lock = HoldDocList();
  // There is no duplicate check: a document added twice is listed twice, and RemoveDoc takes out
  // only the first match.
  m_DocList.AddTail(document);
}

bool CDocumentManager::RemoveDoc(CDXDoc* document) {
  CMutexLock lock = HoldDocList();
  POSITION at = m_DocList.Find(document);
  if (at != NULL) m_DocList.RemoveAt(at);
  return at != NULL;
}

bool CDocumentManager::DocInList(CDXDoc* document) {
  CMutexLock lock = HoldDocList();
  return m_DocList.Find(document) != NULL;
}
