/*
 * Builds and maintains a tree control that shows the document's selected frame and the child
 * entries below it. Each item carries a heap CTreeNode that records the node kind and the object
 * pointer; m_NodeList owns these nodes, and m_EntryMap maps each shown CChildObject to its item.
 * DisplaySelectedFrameTL try-locks the document's selected-frame mutex and then the frame. It
 * rebuilds only when the frame, its type or the displayed flag differ from the last build, and it
 * throws on a busy lock. DisplaySharedObjectsRTL turns that throw into m_bDisplayFailed, which
 * DisplaySharedObjectsRTLIL uses to retry. Deletions ask the document's world list first and
 * remove items, map keys and the selection only after it agrees.
 */
#include "dx_file_tree_view.h"

#include <afxext.h>
#include <dx_mutex.h>
#include <lock_order.h>
#include <xfiledatalist.h>
#include <xfiledataobject.h>
#include <xfiletemplates.h>

#include "dx_doc.h"

IMPLEMENT_DYNCREATE(CDXFileTreeView, CTreeView)
IMPLEMENT_DYNCREATE(CDXTreeChildFrame, CMDIChildWnd)

namespace {

// Releases an object's lock when the scope ends.
class CObjectUnlock {
 public:
  // Takes a lock that the caller already holds through Trylock, and unlocks it in the destructor.
  // Early returns in AddChildObjectTL and a throw from GetDisplayNameTL therefore still release
  // the object. Copying is deleted so that the unlock happens exactly once.
  explicit CObjectUnlock(CXFileDataObject* object) : m_object(object) {}
  ~CObjectUnlock() {
    if (m_object != nullptr) m_object->Unlock();
  }
  CObjectUnlock(const CObjectUnlock&) = delete;
  CObjectUnlock& operator=(const CObjectUnlock&) = delete;

 private:
  CXFileDataObject* m_object;
};

}  // namespace

// ClearContent sets the fields that have no in-class initialiser; the lock handle and its flag
// start as null and false.
CDXFileTreeView::CDXFileTreeView() { ClearContent(); }

CDXFileTreeView::~CDXFileTreeView() {
  // The window, and the control's items with it, are gone by now.
  while (!m_NodeList.IsEmpty()) delete m_NodeList.RemoveHead();
  // The map only holds item handles, so there is nothing to free.
  m_EntryMap.RemoveAll();
  // DestroyWindow closes the handle and clears m_bTreeLock, so the handle is closed here only if
  // DestroyWindow did not already close it.
  if (m_bTreeLock) CloseHandle(m_hTreeLock);
  // The document is cleared only while it still points at this view, so a newer tree view that has
  // registered itself keeps its place.
  CDXDoc* document = GetDXDoc();
  if (document != nullptr && document->GetTreeView() == this) document->SetTreeView(nullptr);
}

// Resets the selection and the displayed-frame state but not the nodes or the map. With
// m_bDisplayed false, the next DisplaySelectedFrameTL always rebuilds.
void CDXFileTreeView::ClearContent() {
  ClearSelectedItemData();
  m_pFrameDisplayed = nullptr;
  m_bDisplayed = false;
  m_eFrameDisplayedType = CFrame::ePlainFrame;
  m_nLargestItemWidth = 0;
  m_bDisplayFailed = false;
}

// The buttons, lines and lines-at-root styles are added before the control is created, because the
// tree is built with expandable items under one root.
BOOL CDXFileTreeView::PreCreateWindow(CREATESTRUCT& create) {
  create.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | WS_BORDER;
  return CTreeView::PreCreateWindow(create);
}

BOOL CDXFileTreeView::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return FALSE;
  if (msg->wParam != VK_LEFT && msg->wParam != VK_UP && msg->wParam != VK_RIGHT && msg->wParam != VK_DOWN) return FALSE;
  CDXDoc* document = GetDXDoc();
  // The key is swallowed only when the document actually focused a 3D view; otherwise FALSE lets
  // the tree handle the arrow as usual.
  return document != NULL && document->FocusActive3DView() ? TRUE : FALSE;
}

CDXDoc* CDXFileTreeView::GetDXDoc() const { return DYNAMIC_DOWNCAST(CDXDoc, GetDocument()); }

void CDXFileTreeView::OnInitialUpdate() { Initialize(); }

bool CDXFileTreeView::Initialize() {
  CTreeView::OnInitialUpdate();
  // Empties the tree first, so a second initialisation rebuilds from nothing instead of finding
  // the same frame and skipping the build.
  DestroyContent();
  // The view may be initialised twice (its frame, then the pane that holds
  // it): one lock.
  if (!m_bTreeLock) {
    m_hTreeLock = CreateMutexA(nullptr, FALSE, nullptr);
    m_bTreeLock = m_hTreeLock != nullptr;
  }
  // Any failure of the first build is absorbed here; a busy lock leaves m_bDisplayFailed set for
  // the retry.
  PopulateTree();
  if (CDXDoc* document = GetDXDoc()) document->SetTreeView(this);
  return true;
}

// DisplaySharedObjectsRTL already handles const char* and CException*. This catch absorbs anything
// else and leaves m_bDisplayFailed as it was.
void CDXFileTreeView::PopulateTree() {
  try {
    DisplaySharedObjectsRTL();
  } catch (...) {
  }
}

// DestroyContent clears m_bDisplayed, so the rebuild is never skipped as "same frame".
void CDXFileTreeView::RefreshTree() {
  DestroyContent();
  PopulateTree();
}

// The const char* throws come from busy locks in DisplaySelectedFrameTL and AddChildObjectTL. A
// full build clears the flag and either failure sets it.
void CDXFileTreeView::DisplaySharedObjectsRTL() {
  try {
    DisplaySelectedFrameTL();
    m_bDisplayFailed = false;
  } catch (const char*) {
    m_bDisplayFailed = true;
  } catch (CException* exception) {
    exception->Delete();
    m_bDisplayFailed = true;
  }
}

void CDXFileTreeView::DisplaySharedObjectsRTLIL() {
  // Cheap when the last build succeeded, so it can be called on every frame.
  if (m_bDisplayFailed) PopulateTree();
}

// The argument is not used: the build reads the document's selected frame again under its lock.
void CDXFileTreeView::OnSetSelectedFrame(CFrame*) { PopulateTree(); }

HTREEITEM CDXFileTreeView::FindItem(CChildObject* entry) const {
  HTREEITEM item = nullptr;
  // A null entry is never a map key, so it returns null without a lookup.
  if (entry == nullptr || !m_EntryMap.Lookup(entry, item)) return nullptr;
  return item;
}

void CDXFileTreeView::ResetTreeDisplayName(CChildObject* entry) {
  HTREEITEM item = FindItem(entry);
  if (item == nullptr) return;
  // The label is read under the object's lock; a busy lock keeps the old
  // label until the next rebuild.
  try {
    // GetDisplayNameTL may throw on a busy lock, which the catch absorbs. A null label keeps the
    // old text, and both cases skip the repaint below.
    char* label = entry->GetDisplayNameTL(GetDXDoc());
    if (label == nullptr) return;
    GetTreeCtrl().SetItemText(item, label);
  } catch (...) {
    return;
  }
  Invalidate();
  UpdateWindow();
}

// Removes only the view's items for the entry and everything below it; the world's object is not
// touched.
void CDXFileTreeView::DeleteTreeItem(CChildObject* entry) {
  HTREEITEM item = FindItem(entry);
  if (item == nullptr) return;
  DeleteItemAndForget(item);
  Invalidate();
  UpdateWindow();
}

// Only the displayed frame itself is matched; objects shown deeper in the tree are not checked
// here. Emptying the tree also clears m_bDisplayed, so the next display rebuilds.
void CDXFileTreeView::ForgetObject(CXFileDataObject* object) {
  if (object == nullptr || object != m_pFrameDisplayed) return;
  DestroyContent();
  Invalidate();
}

void CDXFileTreeView::DeleteItemAndForget(HTREEITEM item) {
  // The entries below the item go with it: their handles must not outlive
  // their items. The control deletes the items below with the item, in one
  // change.
  ForgetItems(item);
  // The map keys are already removed by ForgetItems. The CTreeNode objects stay in m_NodeList
  // until DestroyContent or the destructor frees them.
  GetTreeCtrl().DeleteItem(item);
}

// Walks depth first, children before the item, and removes the map key for each child-entry node.
// It also clears the selection if the selected handle is among the items that are going away.
void CDXFileTreeView::ForgetItems(HTREEITEM item) {
  CTreeCtrl& tree = GetTreeCtrl();
  for (HTREEITEM child = tree.GetChildItem(item); child != nullptr; child = tree.GetNextSiblingItem(child))
    ForgetItems(child);
  CTreeNode* node = NodeOf(item);
  if (node != nullptr && node->GetTreeNodeType() == CTreeNode::eChildObject) {
    m_EntryMap.RemoveKey(static_cast<CChildObject*>(node->GetObjectA()));
  }
  if (m_hSelectedItem == item) ClearSelectedItemData();
}

// The item data is the CTreeNode pointer stored by SetItemData; a null item gives null without
// asking the control.
CTreeNode* CDXFileTreeView::NodeOf(HTREEITEM item) const {
  return item != nullptr ? reinterpret_cast<CTreeNode*>(GetTreeCtrl().GetItemData(item)) : nullptr;
}

// Without a mutex, because CreateMutexA failed, locking is a no-op and callers go on unlocked.
void CDXFileTreeView::LockTreeView() {
  if (m_bTreeLock) lockorder::WaitForMutex(m_hTreeLock, INFINITE);
}

void CDXFileTreeView::UnlockTreeView() {
  if (m_bTreeLock) lockorder::ReleaseMutexOf(m_hTreeLock);
}

// Uses a zero timeout, so it never waits. It returns false both when the lock is busy and when
// there is no lock.
bool CDXFileTreeView::TryLockTreeView() {
  return m_bTreeLock && lockorder::WaitForMutex(m_hTreeLock, 0) == WAIT_OBJECT_0;
}

void CDXFileTreeView::ClearSelectedItemData() {
  m_bItemSelected = false;
  m_pSelectedNode = nullptr;
  m_eSelectedNodeType = CTreeNode::ePlaceholder;
  m_pSelectedObject = nullptr;
  m_pSelectedEntry = nullptr;
  m_hSelectedItem = nullptr;
}

// m_bItemSelected is set even when the item has no node. The type then stays ePlaceholder, and
// DeleteSelectedObject refuses it. For a child entry, m_pSelectedObject is the entry's data
// object; for the root, it is the frame.
void CDXFileTreeView::SetSelectedItemData(HTREEITEM item) {
  ClearSelectedItemData();
  m_bItemSelected = true;
  m_hSelectedItem = item;
  CTreeNode* node = NodeOf(item);
  if (node == nullptr) return;
  m_pSelectedNode = node;
  m_eSelectedNodeType = node->GetTreeNodeType();
  if (m_eSelectedNodeType == CTreeNode::eDataObject) {
    m_pSelectedObject = static_cast<CXFileDataObject*>(node->GetObjectA());
  } else if (m_eSelectedNodeType == CTreeNode::eChildObject) {
    m_pSelectedEntry = static_cast<CChildObject*>(node->GetObjectA());
    m_pSelectedObject = m_pSelectedEntry->GetXfileDataObject();
  }
}

bool CDXFileTreeView::DeleteSelectedObject() {
  // The type recorded when the item was selected decides the action; eWorld and placeholder items
  // are never deleted.
  if (!m_bItemSelected || m_eSelectedNodeType == CTreeNode::ePlaceholder) return false;
  if (m_eSelectedNodeType == CTreeNode::eChildObject) return DeleteChildObject(m_hSelectedItem);
  if (m_eSelectedNodeType == CTreeNode::eDataObject) return DeleteTopLevelDataObject(m_hSelectedItem);
  return false;
}

// On false the output parameter is left untouched, so callers must check the result first.
bool CDXFileTreeView::GetChildObject(HTREEITEM item, CChildObject*& entry) {
  CTreeNode* node = NodeOf(item);
  if (node == nullptr || node->GetTreeNodeType() != CTreeNode::eChildObject) return false;
  entry = static_cast<CChildObject*>(node->GetObjectA());
  return true;
}

bool CDXFileTreeView::GetXFileDataObject(HTREEITEM item, CXFileDataObject*& object) {
  CTreeNode* node = NodeOf(item);
  if (node == nullptr || node->GetTreeNodeType() != CTreeNode::eDataObject) return false;
  object = static_cast<CXFileDataObject*>(node->GetObjectA());
  return true;
}

bool CDXFileTreeView::IsChildObject(HTREEITEM item) {
  CTreeNode* node = NodeOf(item);
  return node != nullptr && node->GetTreeNodeType() == CTreeNode::eChildObject;
}

// The search starts at start's parent and walks up to the root, so start itself is never returned.
// The first ancestor whose object is a frame wins, whether that object sits directly on a
// data-object node or behind a child entry. A null start gives false.
bool CDXFileTreeView::GetParentFrame(CFrame*& frame, HTREEITEM& frameItem, HTREEITEM start) {
  CTreeCtrl& tree = GetTreeCtrl();
  for (HTREEITEM item = start != nullptr ? tree.GetParentItem(start) : nullptr; item != nullptr;
       item = tree.GetParentItem(item)) {
    CTreeNode* node = NodeOf(item);
    if (node == nullptr) continue;
    CXFileDataObject* object = nullptr;
    if (node->GetTreeNodeType() == CTreeNode::eDataObject) {
      object = static_cast<CXFileDataObject*>(node->GetObjectA());
    } else if (node->GetTreeNodeType() == CTreeNode::eChildObject) {
      object = static_cast<CChildObject*>(node->GetObjectA())->GetXfileDataObject();
    }
    if (object != nullptr && object->IsAFrame()) {
      frame = static_cast<CFrame*>(object);
      frameItem = item;
      return true;
    }
  }
  return false;
}

// Same upward walk from start's parent, but it matches only nodes typed eWorld.
bool CDXFileTreeView::GetParentXFileDataList(CXFileDataList*& world, HTREEITEM& worldItem, HTREEITEM start) {
  CTreeCtrl& tree = GetTreeCtrl();
  for (HTREEITEM item = start != nullptr ? tree.GetParentItem(start) : nullptr; item != nullptr;
       item = tree.GetParentItem(item)) {
    CTreeNode* node = NodeOf(item);
    if (node != nullptr && node->GetTreeNodeType() == CTreeNode::eWorld) {
      world = static_cast<CXFileDataList*>(node->GetObjectA());
      worldItem = item;
      return true;
    }
  }
  return false;
}

// The cursor comes in screen coordinates and is converted to the tree's client area. Only a hit on
// the item itself counts; indent and button areas give null.
HTREEITEM CDXFileTreeView::GetItemUnderCursor() {
  POINT cursor{0, 0};
  if (!GetCursorPos(&cursor)) return nullptr;
  CTreeCtrl& tree = GetTreeCtrl();
  tree.ScreenToClient(&cursor);
  UINT where = 0;
  HTREEITEM item = tree.HitTest(cursor, &where);
  return (where & TVHT_ONITEM) != 0 ? item : nullptr;
}

// Recording the node in m_NodeList is what lets DestroyContent and the destructor free it, even
// after its item has been deleted.
void CDXFileTreeView::SetItemData(HTREEITEM item, CTreeNode* node) {
  GetTreeCtrl().SetItemData(item, reinterpret_cast<DWORD_PTR>(node));
  m_NodeList.AddTail(node);
}

void CDXFileTreeView::ExpandAll(HTREEITEM item, CTreeCtrl& tree, UINT level) {
  // Every item is expanded before any is measured: an item's rectangle
  // needs the tree laid out, which an expansion undoes, so that measuring
  // each item after its expansion laid the whole tree out once per item.
  ExpandItems(item, tree);
  // m_nLargestItemWidth only grows here; ClearContent resets it before each rebuild.
  MeasureItems(item, tree, level);
}

void CDXFileTreeView::ExpandItems(HTREEITEM item, CTreeCtrl& tree) {
  if (item == nullptr || tree.GetWidget() == nullptr) return;
  HTREEITEM child = tree.GetChildItem(item);
  if (child == nullptr) return;
  // The items below first: each is expanded while it is not shown, which
  // the control only notes, and the item's own expansion shows them all.
  for (; child != nullptr; child = tree.GetNextSiblingItem(child)) ExpandItems(child, tree);
  // Items without children return early above and are never expanded.
  tree.Expand(item, TVE_EXPAND);
}

void CDXFileTreeView::MeasureItems(HTREEITEM item, CTreeCtrl& tree, UINT level) {
  if (item == nullptr || tree.GetWidget() == nullptr) return;
  RECT text{0, 0, 0, 0};
  tree.GetItemRect(item, &text, TRUE);
  // Example: a text rectangle 120 wide at level 2 with an indent of 19 gives 120 + 38 + 40 = 198.
  UINT width = static_cast<UINT>(text.right - text.left) + level * tree.GetIndent() + 40;
  if (width > m_nLargestItemWidth) m_nLargestItemWidth = width;
  for (HTREEITEM child = tree.GetChildItem(item); child != nullptr; child = tree.GetNextSiblingItem(child)) {
    MeasureItems(child, tree, level + 1);
  }
}

void CDXFileTreeView::AddChildObjectTL(CChildObject* entry, HTREEITEM parent) {
  // An entry already in the map is skipped, so each entry gets at most one item even when it is
  // reached twice.
  if (entry == nullptr || FindItem(entry) != nullptr) return;
  CXFileDataObject* object = entry->GetXfileDataObject();
  if (object == nullptr) return;
  // A busy child aborts the whole build. DisplaySelectedFrameTL unlocks and rethrows, and the tree
  // is retried later.
  if (!object->Trylock()) throw "\nInfo: Cannot lock child object.";
  CObjectUnlock unlock(object);
  // Deleted objects, hidden frames and objects with an uninitialised template get no item, and
  // neither does anything below them.
  if (object->IsDeleted()) return;
  if (object->IsAFrame() && static_cast<CFrame*>(object)->IsHiden()) return;
  if (object->IsATemplateGUID(&GUID_NotInitialized)) return;
  char* label = entry->GetDisplayNameTL(GetDXDoc());
  CTreeCtrl& tree = GetTreeCtrl();
  HTREEITEM item = tree.InsertItem(label != nullptr ? label : "", parent, TVI_LAST);
  auto* node = new CTreeNode;
  node->Initialize(CTreeNode::eChildObject, entry);
  SetItemData(item, node);
  // The entry is mapped before its children are added, so a child that leads back to this entry
  // finds it and stops.
  m_EntryMap.SetAt(entry, item);
  // Reference entries are shown but their object's children are not walked, so each object's
  // subtree appears only under its owning entry.
  if (entry->GetChildObjectType() == eReferenceChild) return;
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION at = children.GetHeadPosition(); at != nullptr;) AddChildObjectTL(children.GetNext(at), item);
}

void CDXFileTreeView::DisplaySelectedFrameTL() {
  CDXDoc* document = GetDXDoc();
  if (document == nullptr) return;
  CMutex* selectedLock = document->GetSelectedFrameMutex();
  // Lock order: the selected-frame mutex, then the frame. A busy frame releases the mutex before
  // the throw.
  if (!selectedLock->Trylock()) throw "Warning: Cannot lock selected frame.";
  CFrame* frame = document->GetSelectedFrame();
  if (frame != nullptr && !frame->Trylock()) {
    selectedLock->Unlock();
    throw "Info: Cannot lock frame.";
  }
  try {
    // Example: the same frame with the same type after a full build is skipped; a changed type or
    // a cleared m_bDisplayed forces a rebuild.
    bool same = frame == m_pFrameDisplayed && m_bDisplayed &&
                (frame == nullptr || frame->GetFrameType() == m_eFrameDisplayedType);
    if (!same) {
      CTreeCtrl& tree = GetTreeCtrl();
      // Also sets m_bDisplayed to false, so a throw during the build below leaves the next call
      // rebuilding.
      DestroyContent();
      HTREEITEM root;
      auto* node = new CTreeNode;
      if (frame == nullptr) {
        // The map was just emptied by DestroyContent, so its table can be resized: small for the
        // placeholder, larger for a frame's entries.
        m_EntryMap.InitHashTable(1);
        root = tree.InsertItem("No frame selected", TVI_ROOT, TVI_LAST);
        node->Initialize(CTreeNode::ePlaceholder, nullptr);
        m_pFrameDisplayed = nullptr;
        m_eFrameDisplayedType = CFrame::ePlainFrame;
      } else {
        m_EntryMap.InitHashTable(500);
        CString text;
        text.Format("Selected frame %s", frame->GetName() != nullptr ? frame->GetName() : "");
        root = tree.InsertItem(text, TVI_ROOT, TVI_LAST);
        node->Initialize(CTreeNode::eDataObject, frame);
        m_pFrameDisplayed = frame;
        m_eFrameDisplayedType = frame->GetFrameType();
      }
      SetItemData(root, node);
      // The scroll positions are read before the children are added and expanded, and written back
      // afterwards.
      int horizontal = tree.GetScrollPos(SB_HORZ);
      int vertical = tree.GetScrollPos(SB_VERT);
      if (frame != nullptr) {
        CChildObjectList& children = frame->GetChildObjectList();
        for (POSITION at = children.GetHeadPosition(); at != nullptr;) AddChildObjectTL(children.GetNext(at), root);
      }
      ExpandAll(tree.GetRootItem(), tree, 0);
      tree.SetScrollPos(SB_HORZ, horizontal, TRUE);
      tree.SetScrollPos(SB_VERT, vertical, TRUE);
      // Called after ExpandAll has set m_nLargestItemWidth for this build.
      document->ResizeSplitterFramePanes();
      m_bDisplayed = true;
    }
  } catch (...) {
    // Unlocks in reverse order of locking, then rethrows so that DisplaySharedObjectsRTL records
    // the failure.
    if (frame != nullptr) frame->Unlock();
    selectedLock->Unlock();
    throw;
  }
  if (frame != nullptr) frame->Unlock();
  selectedLock->Unlock();
}

void CDXFileTreeView::FindReferenceEntries(CXFileDataObject* object, std::vector<CChildObject*>& found) {
  // The object knows what refers to it: the tree is not walked.
  for (CChildObject* entry : object->GetReferrers())
    if (entry->IsReference() && FindItem(entry) != nullptr) found.push_back(entry);
}

void CDXFileTreeView::DeleteItemsOf(const std::vector<CChildObject*>& entries) {
  // Each entry is looked up again because deleting an earlier item can take a later entry's item
  // with it and forget its key; that entry is then skipped.
  for (CChildObject* entry : entries)
    if (HTREEITEM item = FindItem(entry)) DeleteItemAndForget(item);
}

bool CDXFileTreeView::DeleteChildObject(HTREEITEM item) {
  CTreeNode* node = NodeOf(item);
  CDXDoc* document = GetDXDoc();
  if (node == nullptr || node->GetTreeNodeType() != CTreeNode::eChildObject || document == nullptr) return false;
  auto* entry = static_cast<CChildObject*>(node->GetObjectA());
  CXFileDataList* world = document->GetWorldDataList();
  // The items go once the world has deleted what they show: the entry and,
  // when it owns its object, every reference to that object, which the world
  // deletes with it. A deletion that the world refuses (a busy object)
  // leaves every item.
  std::vector<CChildObject*> shown{entry};
  if (!entry->IsReference() && entry->GetXfileDataObject() != nullptr)
    FindReferenceEntries(entry->GetXfileDataObject(), shown);
  // A refusal returns before any item changes, so the tree still matches the world.
  if (!world->DeleteChildObject(entry)) return false;
  // The entries are freed: only their keys are looked up.
  DeleteItemsOf(shown);
  return true;
}

bool CDXFileTreeView::DeleteChildObjectReferences(HTREEITEM item, CXFileDataObject* object, CXFileDataList* world,
                                                  CTreeCtrl& tree) {
  CTreeNode* node = NodeOf(item);
  if (node != nullptr && node->GetTreeNodeType() == CTreeNode::eChildObject) {
    auto* entry = static_cast<CChildObject*>(node->GetObjectA());
    if (entry->IsReference() && entry->GetXfileDataObject() == object) {
      // An item is deleted only when the world agrees. The function returns without descending,
      // because the items below a reference are never built.
      if (world->DeleteChildObject(entry)) DeleteItemsOf({entry});
      return true;
    }
  }
  for (HTREEITEM child = tree.GetChildItem(item); child != nullptr;) {
    // The next sibling is fetched before the recursion, because that call may delete child.
    HTREEITEM next = tree.GetNextSiblingItem(child);
    DeleteChildObjectReferences(child, object, world, tree);
    child = next;
  }
  // Returns true on every path, whether or not any reference was deleted.
  return true;
}

bool CDXFileTreeView::DeleteTopLevelDataObject(HTREEITEM item) {
  CTreeNode* node = NodeOf(item);
  CDXDoc* document = GetDXDoc();
  if (node == nullptr || node->GetTreeNodeType() != CTreeNode::eDataObject || document == nullptr) return false;
  auto* object = static_cast<CXFileDataObject*>(node->GetObjectA());
  CXFileDataList* world = document->GetWorldDataList();
  CTreeCtrl& tree = GetTreeCtrl();
  bool topLevel = false;
  // A linear scan of the world's top-level list decides between the whole-deletion path and the
  // frame held elsewhere.
  for (POSITION pos = world->GetHeadPosition(); pos != nullptr && !topLevel;) topLevel = world->GetNext(pos) == object;
  if (topLevel) {
    // One deletion of the world takes the object with all it owns and every
    // reference to it, or nothing.
    std::vector<CChildObject*> shown;
    FindReferenceEntries(object, shown);
    if (!world->DeleteTopLevelObject(object)) return false;
    // The document forgets the frame, which empties the tree, item
    // included; what is left is taken here.
    DeleteItemsOf(shown);
    if (m_pFrameDisplayed == object) DestroyContent();
    return true;
  }
  // A frame that the world holds elsewhere stays where it hangs: the
  // references to it and its entries go, each deletion whole; a refused one
  // keeps its item and the frame's.
  std::vector<CChildObject*> references;
  FindReferenceEntries(object, references);
  for (CChildObject* reference : references)
    if (world->DeleteChildObject(reference)) DeleteItemsOf({reference});
  // Deleting a child also deletes the items of every reference to its
  // object, later siblings among them: the first child left is taken each
  // time.
  while (HTREEITEM child = tree.GetChildItem(item)) {
    // Non-entry items have nothing in the world to delete, so only the items go.
    if (!IsChildObject(child)) {
      DeleteItemAndForget(child);
    } else if (!DeleteChildObject(child)) {
      return false;
    }
  }
  DeleteItemAndForget(item);
  // Clearing the displayed frame makes the next display rebuild instead of matching a frame that
  // is about to be deleted.
  if (m_pFrameDisplayed == object) {
    m_pFrameDisplayed = nullptr;
    m_bDisplayed = false;
  }
  // The result of the world's own deletion is the result of the call.
  return world->DeleteTopLevelObject(object);
}

// Frees every node, empties the map and deletes the items only while the control window exists,
// then resets state and selection through ClearContent. Always returns true.
bool CDXFileTreeView::DestroyContent() {
  while (!m_NodeList.IsEmpty()) delete m_NodeList.RemoveHead();
  m_EntryMap.RemoveAll();
  if (m_hWnd != nullptr && GetTreeCtrl().GetWidget() != nullptr) GetTreeCtrl().DeleteAllItems();
  ClearContent();
  return true;
}

BOOL CDXFileTreeView::DestroyWindow() {
  // m_bTreeLock is cleared with the handle, so the destructor does not close it a second time.
  if (m_bTreeLock) CloseHandle(m_hTreeLock);
  m_hTreeLock = nullptr;
  m_bTreeLock = false;
  return CTreeView::DestroyWindow();
}

void CDXTreeChildFrame::OnUpdateFrameTitle(BOOL addToTitle) {
  CMDIChildWnd::OnUpdateFrameTitle(addToTitle);
  // Appends the view's name to the document title after the base frame has set its own title.
  if (CDocument* document = GetActiveDocument()) SetWindowText(document->GetTitle() + " - Tree view");
}
