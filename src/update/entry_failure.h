// Which failure names an entry's reason, in one place. The first failure the entry met since it
// last started afresh names it: what follows from a failure says less. An entry starts afresh
// when an attempt begins again from the first byte after an answer that could not continue its
// part, and when a body arrived whole (what went wrong on the way no longer matters). A close of
// the window names itself whatever came before, and an entry that ends done names none.
#pragma once

#include <string>

#include "app/run_log.h"
#include "net/http_types.h"

namespace update {

// A failure the entry met; the reason only when it is the first since the entry started afresh.
void NoteFailure(app::EntryReport& report, app::FailureReason reason, const std::string& detail);
// The window was closed during the entry: that is its reason.
void NoteClosed(app::EntryReport& report, const std::string& detail);
// What came before no longer names the reason.
void StartAfresh(app::EntryReport& report);
// The end of the entry: done, stopped by a close, or failed (with a reason, Other when no
// failure named one).
void NoteEnd(app::EntryReport& report, bool done);

// A complete, checked file that could not take the old one's place when its batch was finished:
// the entry failed there, whatever its transfer met.
void NoteNotPlaced(app::EntryReport& report, const std::string& detail);

// The reason of a failed transfer.
app::FailureReason ReasonOf(net::HttpFailure failure);

}  // namespace update
