// The native side of a list box: a LISTBOX control that keeps only the number of lines
// (owner-drawn, without stored data) and has each visible line drawn by its window from the
// model. A line added, marked or selected is then one message to the control however long the
// list is; a control that stores its lines keeps them in one array and moves every line after
// the one replaced.
#pragma once

#include <string>

#include "os/windows_win.h"
#include "ui/widgets.h"
#include "ui/win32/win32_painting.h"

namespace ui::win32 {

// What the backend keeps for one list box: its control, and what it was last given, so that
// only changes are sent to it.
struct ListBoxPeer final : NativePeer {
  HWND hwnd = nullptr;
  int id = 0;          // the control's identifier, which WM_MEASUREITEM names
  int shownCount = 0;  // the number of lines the control has been given
  bool hidden = true;  // not redrawn, and given the number of lines only when shown
  RECT bounds{};
  int itemHeight = 0;
  HFONT font = nullptr;
};

// Makes the control of `listBox`, hidden with its window and not redrawn until shown; gives the
// list box its peer.
void CreateListBoxControl(HWND parent, TListBox& listBox, int id);

// Sends the control what changed in the model since the last call: bounds, font, item height,
// the number of lines, the lines to draw again and the selection; reports the top index back.
void SyncListBox(TListBox& listBox, FontCache& fonts);

// Gives the control the lines that came while it was hidden and lets it draw itself.
void ShowListBox(TListBox& listBox, FontCache& fonts);

// The text the control draws for line `index`; empty for no such line.
std::wstring ListLineText(const TListBox& listBox, int index);

// Draws one line for WM_DRAWITEM as the system's list box draws its own lines: the list's font,
// its text colour on the window colour, the selection colours when selected, the focus frame.
void DrawListLine(const TListBox& listBox, const DRAWITEMSTRUCT& item, FontCache& fonts);

}  // namespace ui::win32
