// What a screen reader reads from a list box control: the control keeps no text of its own, so
// it answers accessibility queries (WM_GETOBJECT) with an object of ours that names each line
// with the text its window draws, the line's mark included, read from the model when asked.
#pragma once

#include "os/windows_win.h"

namespace ui::win32 {

struct ListBoxPeer;

// Lets the list box control of `peer` answer accessibility queries from its model.
void MakeListBoxAccessible(ListBoxPeer& peer);
// Called when the peer goes: the control's accessible objects, which a screen reader may still
// hold, no longer reach it.
void ForgetListBoxPeer(ListBoxPeer& peer);

// Tells screen readers that line `index` of the control has a new name (a mark added).
void ListLineNameChanged(HWND list, int index);

}  // namespace ui::win32
