// The base of every scene object: identity (name, template GUID, unique id),
// a child list, a per-object lock and a deleted mark, and the generic load
// from and save to the DirectX file API.
#pragma once

#include <afxtempl.h>
#include <lock_order.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class CDXDoc;
class CDXThread;
class CDataBlockWriter;
class CXFileDataObject;
struct IDirectXFileData;
struct IDirectXFileSaveObject;

// How a child list entry holds its object.
enum EChildObjectType : std::int32_t {
  eOwnedChild = 0,      // the entry owns the object
  eReferenceChild = 1,  // the object is owned by another entry
  eBinaryChild = 2,     // a binary object, owned like eOwnedChild
};

// One entry of a child list. Owned and binary entries delete their object
// when they are destroyed; references never touch theirs. Each entry knows
// the object whose list holds it, and is listed among the referrers of the
// object it names (CXFileDataObject::GetReferrers), so that a deletion finds
// what refers to what goes without walking the world.
class CChildObject {
 public:
  CChildObject();
  CChildObject(EChildObjectType type, CXFileDataObject* object, CXFileDataObject* parent);
  ~CChildObject();
  CChildObject(const CChildObject&) = delete;
  // Copies the type and the object as they are: the caller decides which of
  // the two entries keeps an owned object.
  CChildObject& operator=(const CChildObject& other);

  bool DestroyContent();
  EChildObjectType GetChildObjectType() const { return m_type; }
  CXFileDataObject* GetXfileDataObject() const { return m_object; }
  // Names another object: the entry leaves the referrers of the one it
  // named and joins those of object (unless object is going, below).
  void SetXfileDataObject(CXFileDataObject* object);
  bool IsReference() const { return m_type == eReferenceChild; }
  // The object whose child list holds the entry; NULL once it has left it.
  CXFileDataObject* GetHolder() const { return m_holder; }
  void SetHolder(CXFileDataObject* holder) { m_holder = holder; }
  // The entry is no longer among the referrers of its object (it has left
  // its list, or its holder leaves the world): no deletion finds it there.
  void LeaveReferrers();

  void DeleteContent(bool tryLock);
  void DeleteContent();
  void DeleteContentTL();
  const char* GetObjectTypeName() const;
  char* GetDisplayNameTL(CDXDoc* doc);

 protected:
  void ClearContent();

 private:
  friend class CXFileDataObject;
  void JoinReferrers();

  EChildObjectType m_type;
  CXFileDataObject* m_object;
  CXFileDataObject* m_holder = nullptr;
  // The referrers of m_object, a list through the entries, guarded by the
  // referrers' lock of m_object (a leaf); m_linked says whether this entry
  // is in it, which the object's teardown clears.
  CChildObject* m_prevReferrer = nullptr;
  CChildObject* m_nextReferrer = nullptr;
  bool m_linked = false;
};

using CChildObjectList = CTypedPtrList<CPtrList, CChildObject*>;
using CDataObjectMap = CTypedPtrMap<CMapPtrToPtr, CXFileDataObject*, CXFileDataObject*>;
// Objects by address only: what a deletion is about to free.
using CDataObjectSet = std::unordered_set<const CXFileDataObject*>;

// An object that keeps plain pointers to other objects of the world beside
// its child list (a mesh's materials and skin weights, a frame's shape, an
// animation's frame). Before a deletion of the world changes anything, it
// asks every such object that it does not free whether it can do without
// what goes; once it goes ahead, it tells each to let go of it. The deletion
// holds every object's lock meanwhile (CXFileDataList, xfiledatalist.cpp).
class CDataObjectHolder {
 public:
  // The holders tell what they point to through
  // CXFileDataObject::NotePointerHold, so that a deletion asks only those
  // that may hold what goes.
  // True when this object cannot do without an object of gone: the deletion
  // is refused whole.
  virtual bool StillNeeds(const CDataObjectSet& gone) const;
  // Forgets every object of gone that it points to.
  virtual void LetGoOf(const CDataObjectSet& gone) = 0;

 protected:
  ~CDataObjectHolder() = default;
};

class CXFileDataObject {
 public:
  CXFileDataObject();

  // Marks this object and its owned descendants deleted; frees nothing.
  virtual void DeleteContent(bool tryLock);
  virtual void DeleteContentTL();
  virtual bool Initialize(CXFileDataObject* source, char* name);
  virtual bool InitializeClone(CXFileDataObject** clone, char* name);
  virtual DWORD GetDataObjectSize();
  virtual DWORD GetMetricsCount();
  virtual char** GetMetrics();
  virtual ~CXFileDataObject();
  // Both forms refuse (false) a child that holds this object or is this
  // object (the tree would hold itself and every walk over it would be
  // endless), and any child while this object is deleted (a deletion has
  // marked it, and frees it with what it holds). A refused owned child stays
  // the caller's, to free or to fail with.
  virtual bool AddChildObject(CChildObject** entry, EChildObjectType type, CXFileDataObject* child);
  virtual bool AddChildObject(EChildObjectType type, CXFileDataObject* child, bool tryLock);
  // An owned child that the caller made and hands over: added, or, refused
  // as above, freed. Whether it was added.
  bool AddOwnedChildObject(std::unique_ptr<CXFileDataObject> child, bool tryLock);
  // Whether the child holds this object or is it, so that this object may
  // not take it; the trace says so. Asked before this object is locked: the
  // walk locks the child and what it holds, which may be this object's
  // ancestors (parent before child).
  bool WouldHoldItself(CXFileDataObject* child, bool tryLock);
  // Appends the child without asking whether it holds this object, for a
  // caller that knows it does not (the .x loader knows what each object it
  // made holds): the question walks all that the child holds. The new
  // entry; NULL when this object is deleted (an owned child then stays the
  // caller's).
  CChildObject* AppendChildObject(EChildObjectType type, CXFileDataObject* child, bool tryLock);
  virtual HRESULT Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread* thread);
  virtual bool Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory, CDXThread* thread);

  CXFileDataObject(const CXFileDataObject&) = delete;
  CXFileDataObject& operator=(const CXFileDataObject&) = delete;

  // Locking. On the main thread every lock is a single try; job threads wait.
  void LockChildList();
  bool TryLockChildList();
  // One try on every thread, job threads included, for a caller that must
  // never wait while it holds other locks. True when the lock is taken, or
  // when the object has none.
  bool TryLockNow();
  // The lock's handle (NULL when the object has none), for a caller that
  // duplicates it.
  HANDLE GetLockHandle() const { return m_lock; }
  // The lock as the lock order names it: ranked by the object's kind.
  lockorder::SLock OrderedLock() const { return lockorder::SLock{m_lock, m_lockClass.Get(), this, false}; }
  // The object's name, for the lock order's reports.
  static const char* NameForLockOrder(const void* object);
  // Whether the object is in its own destruction, for the lock order.
  static bool GoingForLockOrder(const void* object);
  void UnlockChildList();
  void Lock() { LockChildList(); }
  bool Trylock() { return TryLockChildList(); }
  void Unlock() { UnlockChildList(); }
  bool Lock(bool tryLock, bool quiet);
  void LockChildListHierarchy();
  void UnlockChildListHierarchy();

  // Identity.
  char* GetName() const { return m_name; }
  const GUID* GetTemplateGuid() const { return &m_templateGuid; }
  unsigned char* GetUniqueID() const { return m_uniqueID; }
  bool IsDeleted() const { return m_deleted; }
  bool IsATemplateGUID(const GUID* guid) const;
  bool IsAFrame() const;
  char* GetTemplateName();
  HRESULT SetName(char* name, bool tryLock);
  HRESULT Initialize(char* name, const GUID* guid, bool tryLock);
  bool IsDeletedTL();
  char* GetDisplayNameTL(CDXDoc* doc);

  // What refers to this object: the entries that name it, in any object's
  // list, the owning entry among them (at most one), and the objects that
  // point to it beside their lists (CDataObjectHolder), each noted by the
  // holder. Both are kept wherever they change, under a lock of their own,
  // a leaf: a deletion finds what refers to what goes without walking the
  // world (CXFileDataList). An object that goes, or leaves the world with a
  // deletion, leaves them: what it refers to no longer names it.
  std::vector<CChildObject*> GetReferrers() const;
  // The same, visited under the referrers' lock (a leaf: the visit takes no
  // lock; it may duplicate a holder's lock handle, the holder being whole
  // while its entry is listed here).
  void VisitReferrers(const std::function<void(CChildObject*)>& visit) const;
  void VisitPointerHolders(const std::function<void(CXFileDataObject*)>& visit) const;
  bool IsReferredBy(const CChildObject* entry) const;
  // The entry that owns this object, NULL when none does.
  CChildObject* GetOwnerEntry() const;
  std::vector<CXFileDataObject*> GetPointerHolders() const;
  bool IsPointerHeldBy(const CXFileDataObject* holder) const;
  // This object (a CDataObjectHolder) may point to held from now on; kept
  // until one of the two goes (or leaves the world), however the pointer
  // changes meanwhile.
  void NotePointerHold(const CXFileDataObject* held);
  // This object goes, or a deletion takes it out of the world (under its
  // lock): its entries leave the referrers of what they name, the entries
  // that name it are no longer its referrers and no new one joins, it
  // points to nothing and nothing points to it as far as the deletions
  // know, and its gone mark is set.
  void LeaveReferrers();
  // Set by LeaveReferrers; shared, so that it outlives the object: a
  // deletion's target after a wait is read only while it is not set.
  std::shared_ptr<const std::atomic<bool>> GetGoneMark() const;

  // Children.
  CChildObjectList& GetChildObjectList() { return m_children; }
  POSITION GetChildHeadPosition() const { return m_children.GetHeadPosition(); }
  CXFileDataObject* GetNextChild(POSITION& pos, const GUID* guid, bool tryLock, bool quiet);
  CXFileDataObject* GetChildXfileDataObject(const GUID* guid, bool tryLock, bool quiet);
  CXFileDataObject* GetAtChild(int index);
  DWORD DeleteDirectChildObject(CXFileDataObject* child, bool tryLock);
  // The entries of any of children (sorted by address), in one walk of the
  // list; how many went.
  DWORD DeleteDirectChildObjects(const std::vector<const CXFileDataObject*>& children, bool tryLock);
  bool DeleteDirectChildObject(CChildObject* entry);
  bool DeleteChildObject(CChildObject* entry);
  DWORD DeleteChildObjects(CXFileDataObject* child);
  DWORD DeleteChildObjectReferences(CXFileDataObject* child);
  bool DetachChild(char* name, const GUID* guid);
  bool DetachChild(EChildObjectType* type, CXFileDataObject* child, bool tryLock);
  void DeleteChildren();
  // Moves other's entries to the tail of this list; nothing moves when one
  // of them holds this object, which would then hold itself.
  void AcquireChildObjectList(CXFileDataObject* other);
  // Whether object is this object or lies below it, through owned and
  // referenced entries alike. Each list is read under its object's lock,
  // taken with tryLock, one object at a time.
  bool Reaches(const CXFileDataObject* object, bool tryLock);
  void SubstituteReferences(CDataObjectMap& map, CDXThread* thread);
  DWORD GetDataObjectHierarchySize();

  // File API.
  HRESULT LoadName(IDirectXFileData* data);
  HRESULT LoadTemplateGuid(IDirectXFileData* data);

  bool DestroyContent(bool tryLock);
  // The name to write for this object, references to it included: during a
  // save, the name that the save gave it (CSaveNames); otherwise its own, or
  // an .x identifier made of it when the program saves text files.
  CString GetSaveName() const;

 protected:
  void ClearContent();
  // Called first by every destructor: from then on the object's lock is
  // waited for on every thread and a lock failure never throws, so that
  // destruction always frees what the object owns. The first call waits for
  // the object's lock (a deletion that found it may hold it) and takes it
  // out of every referrer list and the pointer holds: no deletion reaches
  // it any more.
  void BeginTeardown();
  // The generic load, then a check that the template's block holds at least
  // `needed` bytes.
  bool LoadWithBlock(IDirectXFileData* data, DWORD size, BYTE* block, DWORD needed, char* fileDirectory,
                     CDXThread* thread);
  // Creates the data object of this object's template with the given block;
  // a failure throws failureMessage.
  IDirectXFileData* CreateSaveData(IDirectXFileSaveObject* saveObject, DWORD size, void* block,
                                   const char* failureMessage);
  // The same with the block that writer made, handed over to the save
  // object (the writer is left empty).
  IDirectXFileData* CreateSaveData(IDirectXFileSaveObject* saveObject, CDataBlockWriter& writer,
                                   const char* failureMessage);

 protected:
  // Ranks the object's lock apart from the rest of what a frame holds (the
  // constructors of frames, sets, animations and skin weights).
  void SetLockClass(const lockorder::SLockClass* lockClass) { m_lockClass = lockClass; }

 private:
  friend class CChildObject;
  bool FreeEntry(POSITION pos);
  void MarkDeleted(bool tryLock, bool tl);

  char* m_name;
  GUID m_templateGuid;
  CChildObjectList m_children;
  HANDLE m_lock;
  bool m_lockValid;
  [[no_unique_address]] lockorder::CLockClass m_lockClass;
  unsigned char* m_uniqueID;
  // Read without the lock by other threads.
  std::atomic<bool> m_deleted;
  bool m_tearingDown;
  // The entries that name this object (CChildObject's links), the objects
  // that note they point to it, and those it notes it points to; guarded
  // by the referrers' locks (xfiledataobject.cpp).
  CChildObject* m_firstReferrer = nullptr;
  std::vector<CXFileDataObject*> m_pointerHolders;
  std::vector<const CXFileDataObject*> m_pointersHeld;
  mutable std::shared_ptr<std::atomic<bool>> m_goneMark;
  // Set by LeaveReferrers: the object takes no referrer and no pointer
  // holder any more.
  bool m_referrersClosed = false;
  bool m_pointerHoldsClosed = false;
};
