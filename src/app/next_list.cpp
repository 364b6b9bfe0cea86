// The list line: the server's list fetched in place of the updater's own, checked by the
// renewal rules before it takes the old one's place, and the window moved over to it. While the
// player's list is the one the server last gave, only a changed list is asked for: an unchanged
// one is a 304 and costs no list bytes.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "app/built_in_key.h"
#include "app/form1.h"
#include "app/list_validator.h"
#include "app/paths.h"
#include "app/run_log.h"
#include "app/texts.h"
#include "app/update_settings.h"
#include "list/list_renewal.h"
#include "os/files.h"
#include "os/leftover_sweep.h"
#include "os/sha256.h"
#include "update/entry_failure.h"

namespace {

constexpr int kNotModified = 304;

}  // namespace

bool TForm1::FetchListLine(const std::string& url, const os::NameLookup& local,
                           const std::optional<util::Sha256Digest>& sha256, std::string& renewal) {
  renewal.clear();
  // A run renews its list once. The new list's own list line, at the address that brought it,
  // names what this run already holds; at another address it is fetched and put in place for
  // the next start.
  if (!renewedFrom_.empty() && url == renewedFrom_) return true;
  Label1->SetCaption(texts::kDownloading);
  const std::optional<list::ListKey> key = app::BuiltInListKey();
  const std::optional<app::ListValidator> held = HeldListValidator(url);
  std::optional<util::Sha256Digest> placed;  // the digest of the list put in place
  bool ok = false;
  // Only a changed list is asked for.
  update::Request conditional;
  if (held) (held->tag ? conditional.ifNoneMatch : conditional.ifModifiedSince) = held->value;
  update::KeptBody kept;
  kept.accept = [&](std::string_view body) {
    if (const auto refusal = list::RefusalOfFetchedList(body, runningList_, key)) {
      Label1->SetHint(*refusal);
      // Which key said no, so that support can tell a list signed with another key.
      update::NoteFailure(
          engine_->Report(), app::FailureReason::List,
          *refusal + (key ? std::string(" (checked with list key ") +
                                std::string(UpdateListKey).substr(0, app::kListKeyShownDigits) + ")"
                          : std::string()));
      return false;
    }
    placed = os::Sha256Of(body);
    if (body != runningList_ && renewedFrom_.empty()) renewal = body;
    return true;
  };
  // A second updater started from now on finds the new list locked too; a receive file that
  // could not take the list's place goes, unheld.
  kept.placing = [this](const std::filesystem::path& receive) {
    renewedListLock_ = os::FileLock::TryTakeNative(receive);
  };
  kept.notPlaced = [this] { renewedListLock_ = os::FileLock(); };
  ok = engine_->FetchWhole(url, local, sha256, conditional, &kept);
  // The server still has the list the player has: the line is done, and nothing is renewed.
  if (!ok && held && !released_ && engine_->Report().reason == app::FailureReason::Status &&
      engine_->CurrentTransport().Status() == kNotModified)
    return true;
  // Only a list that took the old one's place renews the run: one that passed its checks but
  // could not be put in place (a file held against renaming) leaves the run on the old list.
  if (!ok) renewal.clear();
  if (ok && placed) KeepListValidator(url, *placed);
  if (!renewal.empty()) renewedFrom_ = url;
  return ok;
}

std::optional<app::ListValidator> TForm1::HeldListValidator(const std::string& url) const {
  std::optional<app::ListValidator> held = app::LoadListValidator(paths::kListValidatorPath);
  // Only for the list it came with: the one being run, which the lock keeps as it is on disk.
  if (!held || held->url != url || held->listSha256 != os::Sha256Of(runningList_))
    return std::nullopt;
  return held;
}

void TForm1::KeepListValidator(const std::string& url, const util::Sha256Digest& list) {
  try {
    const std::string& value = engine_->CurrentTransport().Validator();
    const bool tag = engine_->CurrentTransport().ValidatorIsTag();
    if (!app::UsableValidator(value, tag)) {
      // What was kept named the list just replaced.
      os::DeleteFile(paths::kListValidatorPath);
      return;
    }
    app::SaveListValidator(paths::kListValidatorPath, {url, list, value, tag});
  } catch (...) {
    // Without it the next start fetches the whole list; nothing else depends on it.
  }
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
