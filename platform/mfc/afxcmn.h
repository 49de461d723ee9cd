// The common controls: progress bar, up-down button, slider, list and tree.
#pragma once

#include "afxwin.h"

#define PBS_SMOOTH 0x01u
#define UDS_SETBUDDYINT 0x0002u
#define UDS_ALIGNRIGHT 0x0004u
#define UDS_AUTOBUDDY 0x0010u
#define UDS_ARROWKEYS 0x0020u
#define UDS_NOTHOUSANDS 0x0080u
#define TBS_HORZ 0x0000u
#define TBS_VERT 0x0002u
#define LVS_REPORT 0x0001u
#define LVS_SINGLESEL 0x0004u
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVNI_SELECTED 0x0002
#define TVS_HASBUTTONS 0x0001u
#define TVS_HASLINES 0x0002u
#define TVS_LINESATROOT 0x0004u
#define TVS_SHOWSELALWAYS 0x0020u
// Where a point lies on a tree (CTreeCtrl::HitTest).
#define TVHT_NOWHERE 0x0001u
#define TVHT_ONITEMICON 0x0002u
#define TVHT_ONITEMLABEL 0x0004u
#define TVHT_ONITEMINDENT 0x0008u
#define TVHT_ONITEMBUTTON 0x0010u
#define TVHT_ONITEMRIGHT 0x0020u
#define TVHT_ONITEMSTATEICON 0x0040u
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ABOVE 0x0100u
#define TVHT_BELOW 0x0200u
#define TVHT_TORIGHT 0x0400u
#define TVHT_TOLEFT 0x0800u

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<UINT_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<UINT_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<UINT_PTR>(-0x0FFFE)))

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)

 public:
  void SetRange(short lower, short upper) { SetRange32(lower, upper); }
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  int SetPos(int position);
  int GetPos() const;
  int SetStep(int step);
  // Moves on by the step; past the upper end it starts again from the lower.
  int StepIt();
  int OffsetPos(int offset);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;

 private:
  int m_lower = 0, m_upper = 100, m_pos = 0, m_step = 10;
};

// An up-down button's WM_NOTIFY before it moves: its position and the step
// (+1 up, -1 down). A non-zero result from the parent keeps it where it is.
struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};
using NM_UPDOWN = NMUPDOWN;
using LPNMUPDOWN = NMUPDOWN*;
#define UDN_DELTAPOS (static_cast<UINT>(-722))

// The up-down button beside an edit control (its buddy). A click sends
// UDN_DELTAPOS to the parent, then moves the position within the range;
// with UDS_SETBUDDYINT the position is read from the buddy's text first and
// written back into it as a whole number afterwards, unless the buddy shows
// another kind of number or the parent has rewritten its text itself while
// it handled the notification.
class CSpinButtonCtrl : public CWnd {
  DECLARE_DYNAMIC(CSpinButtonCtrl)

 public:
  void SetRange32(int lower, int upper);
  void SetRange(short lower, short upper) { SetRange32(lower, upper); }
  void GetRange32(int& lower, int& upper) const;
  int SetPos32(int position);
  int GetPos32(BOOL* error = nullptr) const;
  CWnd* SetBuddy(CWnd* buddy);
  CWnd* GetBuddy() const { return FromHandlePermanent(m_hBuddy); }
  // One click of the arrows: delta +1 up, -1 down (the widget calls it).
  void Step(int delta);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;

 private:
  HWND m_hBuddy = nullptr;  // by handle: the buddy may be subclassed
};

class CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)

 public:
  void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
  void GetRange(int& minimum, int& maximum) const;
  int GetRangeMin() const;
  int GetRangeMax() const;
  void SetPos(int position);
  int GetPos() const;
  void SetTicFreq(int frequency);
  void SetPageSize(int size);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
};

#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)
#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_FULLROWSELECT 0x00000020u
using PFNLVCOMPARE = int (*)(LPARAM first, LPARAM second, LPARAM sortParameter);

// Notifications of a list (WM_NOTIFY, the NMHDR or a record that starts
// with one in lParam). A list view receives its own control's notifications.
#define NM_CLICK (0U - 2U)
#define LVN_KEYDOWN (0U - 155U)
#define VK_UP 0x26
#define VK_DOWN 0x28
// NM_CLICK of a list: the row clicked, -1 outside any row's label.
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
};
struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

// A list in report mode: columns and rows of texts, each row with its data.
class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)

 private:
  DWORD m_dwExStyle = 0;

 public:
  int InsertColumn(int column, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  int InsertItem(int item, LPCSTR text);
  BOOL SetItemText(int item, int subItem, LPCSTR text);
  CString GetItemText(int item, int subItem) const;
  BOOL SetItemData(int item, DWORD_PTR data);
  DWORD_PTR GetItemData(int item) const;
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  int GetColumnCount() const;
  int GetNextItem(int start, int flags) const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const;
  // A width in pixels, or LVSCW_AUTOSIZE_USEHEADER to fit the header.
  BOOL SetColumnWidth(int column, int width);
  int GetColumnWidth(int column) const;
  // The width of text in the control's font.
  int GetStringWidth(LPCSTR text) const;
  DWORD SetExtendedStyle(DWORD style);
  DWORD GetExtendedStyle() const { return m_dwExStyle; }
  // Orders the rows by compare on their item data.
  BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR sortParameter);
  BOOL RedrawItems(int first, int last);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
};
#define LVIS_SELECTED 0x0002u
#define LVIS_FOCUSED 0x0001u

// A tree of text items, each with its data.
class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)

 public:
  HTREEITEM InsertItem(LPCSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, LPCSTR text);
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  HTREEITEM GetRootItem() const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetSelectedItem() const;
  BOOL SelectItem(HTREEITEM item);
  BOOL Expand(HTREEITEM item, UINT code);
  UINT GetCount() const;
  // The item's rectangle in client coordinates (textOnly: its label's);
  // FALSE for an item not shown.
  BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;
  // How far a child item is indented from its parent, in pixels.
  UINT GetIndent() const;
  // The item at point (in the coordinates that ScreenToClient gives) and,
  // in flags, where on it the point lies (TVHT_*); NULL on no item. The tree
  // has no icons: an item's parts are its indent, its label and the space
  // right of the label.
  HTREEITEM HitTest(POINT point, UINT* flags = nullptr) const;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
};
#define TVE_EXPAND 0x0002u
#define TVE_COLLAPSE 0x0001u
