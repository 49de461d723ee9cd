// Resources that a test registers for its own windows, for as long as it
// holds them: when the holder goes, the table has again what it had under
// the id before (or nothing), so that no later test of the program meets
// them. A holder lives longer than every window made from its resource.
#pragma once

#include <afxres.h>
#include <afxstr.h>

#include <optional>
#include <utility>
#include <vector>

namespace scoped_resources {

template <class T, const T* (*Find)(UINT)>
std::optional<T> Held(UINT id) {
  const T* held = Find(id);
  return held ? std::optional<T>(*held) : std::nullopt;
}

inline std::optional<CString> HeldString(UINT id) {
  CString text;
  return text.LoadString(id) ? std::optional<CString>(text) : std::nullopt;
}

inline void RegisterString(UINT id, CString text) { AfxRegisterString(id, text); }

template <class T, std::optional<T> (*Previous)(UINT), void (*Register)(UINT, T), void (*Unregister)(UINT)>
class CScoped {
 public:
  CScoped(UINT id, T value) : m_id(id), m_previous(Previous(id)) { Register(id, std::move(value)); }
  ~CScoped() {
    if (m_previous)
      Register(m_id, std::move(*m_previous));
    else
      Unregister(m_id);
  }
  CScoped(const CScoped&) = delete;
  CScoped& operator=(const CScoped&) = delete;

 private:
  UINT m_id;
  std::optional<T> m_previous;
};

}  // namespace scoped_resources

using CScopedString = scoped_resources::CScoped<CString, scoped_resources::HeldString, scoped_resources::RegisterString,
                                                AfxUnregisterString>;
using CScopedMenu =
    scoped_resources::CScoped<std::vector<AfxMenuItem>, scoped_resources::Held<std::vector<AfxMenuItem>, AfxFindMenu>,
                              AfxRegisterMenu, AfxUnregisterMenu>;
using CScopedDialog = scoped_resources::CScoped<AfxDialogTemplate, scoped_resources::Held<AfxDialogTemplate, AfxFindDialog>,
                                                AfxRegisterDialog, AfxUnregisterDialog>;
