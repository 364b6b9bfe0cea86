#include "ui/win32/win32_list_box.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "ui/win32/win32_list_accessible.h"
#include "util/gbk_wide_win.h"

namespace ui::win32 {

namespace {

// Marks for repainting the part of `rect` that lies inside the control's client area; a line
// scrolled out of view costs nothing.
void InvalidateVisible(HWND hwnd, const RECT& rect) {
  RECT client;
  RECT visible;
  GetClientRect(hwnd, &client);
  if (IntersectRect(&visible, &rect, &client)) InvalidateRect(hwnd, &visible, FALSE);
}

RECT LineRect(HWND hwnd, int index) {
  RECT rect{};
  if (SendMessageW(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&rect)) == LB_ERR) {
    SetRectEmpty(&rect);
  }
  return rect;
}

// The peers whose model's selection has not been sent yet; all on the window thread.
std::vector<ListBoxPeer*>& PendingSelections() {
  static std::vector<ListBoxPeer*> pending;
  return pending;
}

// Selects the model's line in the control, which scrolls it into view; -1 clears the selection.
void SendSelection(ListBoxPeer& peer) {
  TListBox& listBox = *peer.model;
  const int index = listBox.ItemIndex();
  if (SendMessageW(peer.hwnd, LB_GETCURSEL, 0, 0) != index) {
    SendMessageW(peer.hwnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  listBox.SetTopIndex(static_cast<int>(SendMessageW(peer.hwnd, LB_GETTOPINDEX, 0, 0)));
}

void DropPendingSelection(ListBoxPeer& peer) {
  if (!peer.selectionPending) return;
  peer.selectionPending = false;
  auto& pending = PendingSelections();
  pending.erase(std::remove(pending.begin(), pending.end(), &peer), pending.end());
}

}  // namespace

ListBoxPeer::~ListBoxPeer() {
  DropPendingSelection(*this);
  ForgetListBoxPeer(*this);
}

void ApplyPendingSelections() {
  for (ListBoxPeer* peer : std::exchange(PendingSelections(), {})) {
    peer->selectionPending = false;
    if (peer->hwnd != nullptr) SendSelection(*peer);
  }
}

void CreateListBoxControl(HWND parent, TListBox& listBox, int id) {
  auto owned = std::make_unique<ListBoxPeer>();
  ListBoxPeer& peer = *owned;
  peer.model = &listBox;
  peer.id = id;
  // Given before the control exists: creating it asks the window for the line height.
  listBox.SetPeer(std::move(owned));
  peer.hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY |
                                  LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_NODATA,
                              listBox.Left(), listBox.Top(), listBox.Width(), listBox.Height(),
                              parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), nullptr);
  // The window is hidden until it is shown: nothing to redraw, and no scroll bar to keep up to
  // date for each line the update list adds.
  SendMessageW(peer.hwnd, WM_SETREDRAW, FALSE, 0);
  MakeListBoxAccessible(peer);
}

void SyncListBox(TListBox& listBox, FontCache& fonts) {
  auto* peer = listBox.PeerAs<ListBoxPeer>();
  if (peer == nullptr || peer->hwnd == nullptr) return;
  HWND hwnd = peer->hwnd;
  const RECT bounds{listBox.Left(), listBox.Top(), listBox.Width(), listBox.Height()};
  if (!EqualRect(&bounds, &peer->bounds)) {
    peer->bounds = bounds;
    MoveWindow(hwnd, listBox.Left(), listBox.Top(), listBox.Width(), listBox.Height(), TRUE);
  }
  HFONT font = fonts.Get(listBox.Font());
  if (font != peer->font) {
    peer->font = font;
    // The window draws the lines in this font; the control keeps it for whoever asks for it
    // (WM_GETFONT) and is given the line height again after it.
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    peer->itemHeight = 0;
  }
  if (peer->itemHeight != listBox.ItemHeight()) {
    peer->itemHeight = listBox.ItemHeight();
    SendMessageW(hwnd, LB_SETITEMHEIGHT, 0, listBox.ItemHeight());
  }
  // Only what changed is sent to the control, so that adding, marking and selecting a line
  // cost the same at the end of a long list as at its start. While the window is hidden, the
  // list being read is given its length once, when shown (each new length makes the control
  // mark itself for repainting, which costs as much as the rest of reading a line), or earlier
  // when a line it does not have yet is selected.
  const int count = listBox.Count();
  const bool countNeeded = !peer->hidden || listBox.ItemIndex() >= peer->shownCount;
  if (count != peer->shownCount && countNeeded) {
    const int shown = peer->shownCount;
    SendMessageW(hwnd, LB_SETCOUNT, static_cast<WPARAM>(count), 0);
    peer->shownCount = count;
    if (count < shown) {
      InvalidateRect(hwnd, nullptr, FALSE);  // the model was cleared
    } else {
      // The new lines, from the first of them to the bottom of the control.
      RECT added = LineRect(hwnd, shown);
      RECT client;
      GetClientRect(hwnd, &client);
      added.left = client.left;
      added.right = client.right;
      added.bottom = client.bottom;
      InvalidateVisible(hwnd, added);
    }
  }
  for (const int index : listBox.TakeChangedLines()) {
    if (index >= peer->shownCount) continue;
    InvalidateVisible(hwnd, LineRect(hwnd, index));
    ListLineNameChanged(hwnd, index);  // a screen reader learns of the mark
  }
  if (peer->hidden) {
    SendSelection(*peer);  // nothing is drawn while hidden: this costs no more than the rest
  } else if (!peer->selectionPending) {
    peer->selectionPending = true;
    PendingSelections().push_back(peer);
  }
}

void ShowListBox(TListBox& listBox, FontCache& fonts) {
  auto* peer = listBox.PeerAs<ListBoxPeer>();
  if (peer == nullptr || peer->hwnd == nullptr || !peer->hidden) return;
  peer->hidden = false;
  SyncListBox(listBox, fonts);
  // Still drawn nowhere: the selection costs nothing yet, and the window shows with it.
  DropPendingSelection(*peer);
  SendSelection(*peer);
  SendMessageW(peer->hwnd, WM_SETREDRAW, TRUE, 0);
}

std::wstring ListLineText(const TListBox& listBox, int index) {
  if (index < 0 || index >= listBox.Count()) return {};
  return util::GbkToWide(listBox.Line(index));
}

void DrawListLine(const TListBox& listBox, const DRAWITEMSTRUCT& item, FontCache& fonts) {
  HDC dc = item.hDC;
  const RECT& box = item.rcItem;
  const int index = static_cast<int>(item.itemID);
  if (index < 0 || index >= listBox.Count()) {
    // An empty list shows only where the focus is.
    if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &box);
    return;
  }
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  COLORREF text = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ToColorRef(listBox.Font().Color);
  if ((item.itemState & ODS_DISABLED) != 0) text = GetSysColor(COLOR_GRAYTEXT);
  const std::wstring line = ListLineText(listBox, index);
  const int saved = SaveDC(dc);
  SelectObject(dc, fonts.Get(listBox.Font()));
  SetTextColor(dc, text);
  SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  // Where and how the system's list box writes its lines: one pixel in, filling the whole line.
  ExtTextOutW(dc, box.left + 1, box.top, ETO_OPAQUE | ETO_CLIPPED, &box, line.c_str(),
              static_cast<UINT>(line.size()), nullptr);
  if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &box);
  RestoreDC(dc, saved);
}

}  // namespace ui::win32
