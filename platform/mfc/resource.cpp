// The resource tables: menus, toolbars, accelerators and dialog templates by
// resource ID, registered by the libraries when they are loaded.
#include <map>
#include <mutex>

#include "afxres.h"

namespace {

template <class T>
struct Table {
  std::mutex lock;
  std::map<UINT, T> entries;
};

template <class T>
Table<T>& TheTable() {
  // The table is created on first use and never deleted, so it still exists for registrations or
  // removals made while static objects are being destroyed at exit. Each entry type T gets its own
  // table and mutex.
  static auto* table = new Table<T>;
  return *table;
}

template <class T>
void Register(UINT id, T value) {
  Table<T>& table = TheTable<T>();
  std::lock_guard guard(table.lock);
  // A second registration under the same ID replaces the earlier value; the map keeps one entry
  // per ID.
  table.entries[id] = std::move(value);
}

template <class T>
void Unregister(UINT id) {
  Table<T>& table = TheTable<T>();
  std::lock_guard guard(table.lock);
  // Erasing an ID that was never registered does nothing.
  table.entries.erase(id);
}

// A pointer to an entry stays valid until the entry is unregistered, which
// its registrant does only once nothing uses it.
template <class T>
const T* Find(UINT id) {
  Table<T>& table = TheTable<T>();
  std::lock_guard guard(table.lock);
  auto found = table.entries.find(id);
  // The pointer refers to a std::map node, which stays put when other entries are added or erased,
  // so it can be used after the lock is released.
  return found == table.entries.end() ? nullptr : &found->second;
}

template <class T>
std::vector<UINT> Ids() {
  Table<T>& table = TheTable<T>();
  std::lock_guard guard(table.lock);
  std::vector<UINT> ids;
  // The IDs come out in ascending order, as std::map keeps its keys sorted.
  for (const auto& entry : table.entries) ids.push_back(entry.first);
  return ids;
}

}  // namespace

void AfxRegisterMenu(UINT resourceId, std::vector<AfxMenuItem> items) { Register(resourceId, std::move(items)); }
const std::vector<AfxMenuItem>* AfxFindMenu(UINT resourceId) { return Find<std::vector<AfxMenuItem>>(resourceId); }
void AfxUnregisterMenu(UINT resourceId) { Unregister<std::vector<AfxMenuItem>>(resourceId); }

void AfxRegisterToolBar(UINT resourceId, std::vector<AfxToolBarButton> buttons) {
  Register(resourceId, std::move(buttons));
}
const std::vector<AfxToolBarButton>* AfxFindToolBar(UINT resourceId) {
  return Find<std::vector<AfxToolBarButton>>(resourceId);
}

void AfxRegisterAccelerators(UINT resourceId, std::vector<AfxAccelerator> accelerators) {
  Register(resourceId, std::move(accelerators));
}
const std::vector<AfxAccelerator>* AfxFindAccelerators(UINT resourceId) {
  return Find<std::vector<AfxAccelerator>>(resourceId);
}

void AfxRegisterDialog(UINT resourceId, AfxDialogTemplate dialogTemplate) {
  Register(resourceId, std::move(dialogTemplate));
}
const AfxDialogTemplate* AfxFindDialog(UINT resourceId) { return Find<AfxDialogTemplate>(resourceId); }
void AfxUnregisterDialog(UINT resourceId) { Unregister<AfxDialogTemplate>(resourceId); }

std::vector<UINT> AfxGetDialogIds() { return Ids<AfxDialogTemplate>(); }
std::vector<UINT> AfxGetMenuIds() { return Ids<std::vector<AfxMenuItem>>(); }
std::vector<UINT> AfxGetToolBarIds() { return Ids<std::vector<AfxToolBarButton>>(); }
std::vector<UINT> AfxGetAcceleratorIds() { return Ids<std::vector<AfxAccelerator>>(); }

// Gathers every command ID named by any registered menu, toolbar or accelerator table. The set
// drops duplicates, so an ID found in both a menu and an accelerator appears once.
std::set<UINT> AfxGetResourceCommandIds() {
  std::set<UINT> ids;
  // Each pass copies the IDs under the table's lock and then looks up each table by ID; menu items
  // with ID 0 are left out.
  for (UINT menu : AfxGetMenuIds())
    for (const AfxMenuItem& item : *AfxFindMenu(menu))
      if (item.id != 0) ids.insert(item.id);
  // Toolbar buttons whose ID is ID_SEPARATOR are skipped, while every accelerator's ID is kept.
  for (UINT bar : AfxGetToolBarIds())
    for (const AfxToolBarButton& button : *AfxFindToolBar(bar))
      if (button.id != ID_SEPARATOR) ids.insert(button.id);
  for (UINT table : AfxGetAcceleratorIds())
    for (const AfxAccelerator& accelerator : *AfxFindAccelerators(table)) ids.insert(accelerator.id);
  return ids;
}
