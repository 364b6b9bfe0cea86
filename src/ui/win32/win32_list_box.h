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
  ~ListBoxPeer() override;
  TListBox* model = nullptr;  // the list box this is the peer of
  HWND hwnd = nullptr;
  int id = 0;          // the control's identifier, which WM_MEASUREITEM names
  int shownCount = 0;  // the number of lines the control has been given
  bool hidden = true;  // not redrawn, and given the number of lines only when shown
  RECT bounds{};
  int itemHeight = 0;
  HFONT font = nullptr;
  bool selectionPending = false;  // the model's selection waits for the next pump
};

// Makes the control of `listBox`, hidden with its window and not redrawn until shown; gives the
// list box its peer.
void CreateListBoxControl(HWND parent, TListBox& listBox, int id);

// Sends the control what changed in the model since the last call: bounds, font, item height,
// the number of lines and the lines to draw again. The selection is sent at once while the
// window is hidden, and otherwise by the next ApplyPendingSelections.
void SyncListBox(TListBox& listBox, FontCache& fonts);

// Gives every shown control the selection its model has come to since the last call, and
// reports the top index back to the model. Selecting a line out of view scrolls the control
// and updates its scroll bar there and then, which Wine draws at once at several milliseconds
// a time; the update run selects a line for each entry, so the controls follow the selection
// at the pace of the message pumps, which is the display's, and never more often.
void ApplyPendingSelections();

// Gives the control the lines that came while it was hidden and lets it draw itself.
void ShowListBox(TListBox& listBox, FontCache& fonts);

// The text the control draws for line `index`; empty for no such line.
std::wstring ListLineText(const TListBox& listBox, int index);

// Draws one line for WM_DRAWITEM as the system's list box draws its own lines: the list's font,
// its text colour on the window colour, the selection colours when selected, the focus frame.
void DrawListLine(const TListBox& listBox, const DRAWITEMSTRUCT& item, FontCache& fonts);

}  // namespace ui::win32
