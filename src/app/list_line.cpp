// The list line: the server's list fetched in place of the updater's own, checked by the
// renewal rules before it takes the old one's place, and the window moved over to it.
#include <string>
#include <utility>

#include "app/form1.h"
#include "app/list_renewal.h"
#include "app/texts.h"
#include "os/replacement.h"

bool TForm1::FetchListLine(const std::string& url, const os::NameLookup& local,
                           const std::optional<util::Sha256Digest>& sha256, std::string& renewal) {
  renewal.clear();
  // A run renews its list once. The new list's own list line, at the address that brought it,
  // names what this run already holds; at another address it is fetched and put in place for
  // the next start.
  if (!renewedFrom_.empty() && url == renewedFrom_) return true;
  Label1->SetCaption(texts::kDownloading);
  const std::optional<app::ListKey> key = app::BuiltInListKey();
  const bool ok = FetchIntoPlace(url, local, sha256, [&](std::string_view body) {
    if (const auto refusal = app::RefusalOfFetchedList(body, runningList_, key)) {
      Label1->SetHint(*refusal);
      report_.reason = app::FailureReason::List;
      report_.detail = *refusal;
      return false;
    }
    if (body != runningList_ && renewedFrom_.empty()) renewal = body;
    return true;
  });
  // Only a list that took the old one's place renews the run: one that passed its checks but
  // could not be put in place (a file held against renaming) leaves the run on the old list.
  if (!ok) renewal.clear();
  if (!renewal.empty()) renewedFrom_ = url;
  return ok;
}

void TForm1::RenewList(std::string text) {
  ListBox_ServerList->Clear();
  runningList_ = std::move(text);
  AddListLines(runningList_);
  runLog_.ListRenewed(renewedFrom_, runningList_,
                      static_cast<std::size_t>(ListBox_ServerList->Count()));
  RemoveLeftoversOfEntries();
  ListBox_ServerList->SetItemIndex(0);
}
