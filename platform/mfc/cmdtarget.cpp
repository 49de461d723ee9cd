/*
 * Looks up and dispatches messages through chained message maps. Each map is a static entry array
 * ended by an AfxSig_end entry, plus a pointer to a function that returns its base map. Every
 * lookup starts at GetMessageMap and follows pfnGetBaseMap until it is null, so an entry in a more
 * derived map wins over a base one with the same key. FindMessageEntry matches on message and
 * signature and backs both Dispatch methods. OnCmdMsg walks the maps itself so it can match
 * command id ranges and codes. GetHandledCommands lists every id covered by command and
 * notification entries.
 */
#include "afxmsgmap.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root map holds only the terminator and has no base, so every walk ends here without
  // matching anything.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT signature) const {
  // Returns the first match in walk order, so a derived class shadows its base for the same
  // message and signature.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
      if (entry->nMessage == message && entry->nSig == signature) return entry;
    }
  }
  return nullptr;
}

std::vector<CCmdTarget::CommandEntry> CCmdTarget::GetHandledCommands() const {
  std::vector<CommandEntry> handled;
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
      const bool command = entry->nMessage == WM_COMMAND && entry->nSig == AfxSig_cmd;
      const bool notification = entry->nMessage == WM_NOTIFY && entry->nSig == AfxSig_notify;
      if (!command && !notification) continue;
      // The id is pushed before the bound test, so an entry whose nLastID is below nID still
      // yields nID once, and an nLastID at the UINT maximum stops without wrapping; nID 100 to
      // nLastID 102 yields 100, 101, 102.
      for (UINT id = entry->nID;; ++id) {
        handled.push_back({entry->nMessage, entry->nCode, id});
        if (id >= entry->nLastID) break;
      }
    }
  }
  return handled;
}

BOOL CCmdTarget::DispatchWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, AfxSig_lwl);
  if (!entry) return FALSE;
  // Only AfxSig_lwl entries answer window messages, and the handler's return becomes the result.
  LRESULT value = entry->pfn(this, wParam, lParam);
  if (result) *result = value;
  return TRUE;
}

BOOL CCmdTarget::DispatchThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, AfxSig_vwl);
  if (!entry) return FALSE;
  entry->pfn(this, wParam, lParam);
  return TRUE;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
  UINT wantedCode = static_cast<UINT>(code);
  // CN_UPDATE_COMMAND_UI selects cmdui entries and any other code selects cmd entries; the entry's
  // nCode must also equal the code.
  UINT signature = wantedCode == CN_UPDATE_COMMAND_UI ? AfxSig_cmdui : AfxSig_cmd;
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
      if (entry->nMessage != WM_COMMAND || entry->nSig != signature || entry->nCode != wantedCode) continue;
      if (id < entry->nID || id > entry->nLastID) continue;
      // A non-null handlerInfo makes this a probe: the handler is found but not called.
      if (handlerInfo) return TRUE;  // only asked whether there is a handler
      entry->pfn(this, id, reinterpret_cast<LPARAM>(extra));
      return TRUE;
    }
  }
  return FALSE;
}
