// The list line: the server's list fetched in place of the updater's own, checked by the
// renewal rules before it takes the old one's place, and the window moved over to it.
#include <string>
#include <utility>

#include "app/form1.h"
#include "app/list_renewal.h"
#include "app/texts.h"
#include "os/replacement.h"

bool TForm1::FetchListLine(const std::string& url, const std::string& localName,
                           const std::optional<util::Sha256Digest>& sha256, std::string& renewal) {
  Label1->SetCaption(texts::kDownloading);
  renewal.clear();
  const std::optional<app::ListKey> key = app::BuiltInListKey();
  return FetchIntoPlace(url, localName, sha256, [&](std::string_view body) {
    if (const auto refusal = app::RefusalOfFetchedList(body, runningList_, key)) {
      Label1->SetHint(*refusal);
      return false;
    }
    if (body != runningList_) renewal = body;
    return true;
  });
}

void TForm1::RenewList(std::string text) {
  ListBox_ServerList->Clear();
  runningList_ = std::move(text);
  AddListLines(runningList_);
  RemoveLeftoversOfEntries();
  ListBox_ServerList->SetItemIndex(0);
}
