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
#include <new>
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
// the object whose list holds it and its place there, and is listed among
// the referrers of the object it names (CXFileDataObject::GetReferrers), so
// that a deletion finds what refers to what goes without walking the world.
// An entry joins and leaves a list only through its holder's own calls
// (AppendChildObject, DetachChild and the like), which keep both.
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
  // The object whose child list holds the entry, and its node there; NULL
  // once it has left it. Both are read under the holder's lock.
  CXFileDataObject* GetHolder() const { return m_holder; }
  POSITION GetPosition() const { return m_position; }
  // The entry is no longer among the referrers of its object (it has left
  // its list, or its holder leaves the world): no deletion finds it there.
  void LeaveReferrers();
  // Whether it is still among the referrers of the object it named: an
  // entry made to watch an object (with no holder) learns so that the
  // object has gone, or has left the world with a deletion. It may be
  // asked after the object has been freed.
  bool IsListed() const;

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
  // Whether it is in the referrers of m_object, which the object's
  // teardown clears; guarded, with the two links, by the referrers' lock of
  // m_object (a leaf).
  bool m_linked = false;
  CXFileDataObject* m_object;
  CXFileDataObject* m_holder = nullptr;
  POSITION m_position = nullptr;
  // The referrers of m_object, a list through the entries: the owning
  // entry, when there is one, first.
  CChildObject* m_prevReferrer = nullptr;
  CChildObject* m_nextReferrer = nullptr;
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
  //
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
  // The same before place, an entry of this object, for a caller that holds
  // its lock.
  CChildObject* InsertChildObjectBefore(CChildObject* place, EChildObjectType type, CXFileDataObject* child);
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
  // list, the owning entry among them (at most one, first), and the objects
  // that point to it beside their lists (CDataObjectHolder), each noted by
  // the holder. Both are kept wherever they change, under locks of their
  // own, leaves: a deletion finds what refers to what goes without walking
  // the world (CXFileDataList). An object that goes, or leaves the world
  // with a deletion, leaves them: what it refers to no longer names it.
  std::vector<CChildObject*> GetReferrers() const;
  // The same, visited under the referrers' lock (a leaf: the visit takes no
  // lock; it may duplicate a holder's lock handle, the holder being whole
  // while its entry is listed here); with ownerOnly, only the owning entry.
  void VisitReferrers(const std::function<void(CChildObject*)>& visit, bool ownerOnly = false) const;
  // The entry that owns this object, NULL when none does.
  CChildObject* GetOwnerEntry() const;
  // The objects that note they point to this one, visited under the pointer
  // holds' lock (a leaf, as above).
  void VisitPointerHolders(const std::function<void(CXFileDataObject*)>& visit) const;
  // This object (a CDataObjectHolder) may point to held from now on; kept
  // until one of the two goes (or leaves the world), however the pointer
  // changes meanwhile. Noted once however often it is told.
  void NotePointerHold(const CXFileDataObject* held);
  // This object goes, or a deletion takes it out of the world (under its
  // lock): its entries leave the referrers of what they name, the entries
  // that name it are no longer its referrers and no new one joins, and it
  // points to nothing and nothing points to it as far as the deletions
  // know.
  void LeaveReferrers();

  // Every object is freed by delete, whose first step, while the object is
  // still whole as its own class, takes it out of every list that a
  // deletion reads (BeginTeardown): no deletion on another thread reaches
  // it while its destructors run. An object that is not on the heap (a
  // local, an array's element) calls BeginTeardown itself, first of all, in
  // its class's destructor when another thread may reach it.
  // Made by these, which the delete above pairs with (the plain delete
  // frees one whose constructor threw); a pool places its objects itself.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, std::align_val_t alignment);
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void* memory) noexcept;
  static void operator delete(void* memory, std::align_val_t alignment) noexcept;
  void operator delete(CXFileDataObject* object, std::destroying_delete_t);
  void operator delete(CXFileDataObject* object, std::destroying_delete_t, std::align_val_t alignment);

  // Children.
  CChildObjectList& GetChildObjectList() { return m_children; }
  POSITION GetChildHeadPosition() const { return m_children.GetHeadPosition(); }
  CXFileDataObject* GetNextChild(POSITION& pos, const GUID* guid, bool tryLock, bool quiet);
  CXFileDataObject* GetChildXfileDataObject(const GUID* guid, bool tryLock, bool quiet);
  CXFileDataObject* GetAtChild(int index);
  // In a world, a camera and a child of the content frame go by the world's
  // road (CXFileDataList::DeleteDirectChildObject), whose refusal is thrown
  // as its message.
  DWORD DeleteDirectChildObject(CXFileDataObject* child, bool tryLock);
  // The entries of any of children (sorted by address), in one walk of the
  // list; how many went.
  DWORD DeleteDirectChildObjects(const std::vector<const CXFileDataObject*>& children, bool tryLock);
  // An entry of this object's list, or one that may have gone (false).
  bool DeleteDirectChildObject(CChildObject* entry);
  // An entry that this object's list holds, for a caller that holds its
  // lock and knows so (a deletion that found it among the referrers of its
  // object): out at once by its place.
  bool DeleteListedChildObject(CChildObject* entry);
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
  // Called first by delete (above) and by every destructor: from then on
  // the object's lock is waited for on every thread and a lock failure
  // never throws, so that destruction always frees what the object owns.
  // The first call waits for the object's lock (a deletion that found it
  // may hold it) and takes it out of every referrer list and the pointer
  // holds: no deletion reaches it any more. It throws nothing.
  void BeginTeardown() noexcept;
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
  struct SPointerHold;
  // The entry joins the list before `before` (at its tail when NULL), or
  // leaves it: the entry knows its holder and its place meanwhile.
  void AttachEntry(CChildObject* entry, POSITION before = nullptr);
  void DetachEntry(CChildObject* entry);
  bool FreeEntry(POSITION pos);
  void MarkDeleted(bool tryLock, bool tl);

  char* m_name;
  GUID m_templateGuid;
  CChildObjectList m_children;
  HANDLE m_lock;
  [[no_unique_address]] lockorder::CLockClass m_lockClass;
  unsigned char* m_uniqueID;
  // The entries that name this object (CChildObject's links), guarded by
  // its referrers' lock; the pointer holds on it and those it notes,
  // guarded by the pointer holds' lock (xfiledataobject.cpp).
  CChildObject* m_firstReferrer = nullptr;
  SPointerHold* m_holdsOnThis = nullptr;
  SPointerHold* m_holdsByThis = nullptr;
  bool m_lockValid;
  // Read without the lock by other threads.
  std::atomic<bool> m_deleted;
  bool m_tearingDown;
  // Set by LeaveReferrers: the object takes no referrer and no pointer
  // holder any more.
  bool m_referrersClosed = false;
  bool m_pointerHoldsClosed = false;
};
