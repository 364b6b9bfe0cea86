#include "kit/list_line_check.h"

#include <string>

#include "app/list_renewal.h"
#include "app/list_validator.h"

namespace kit {

std::optional<Note> SignatureNote(std::string_view text, const std::optional<app::ListKey>& key) {
  if (key) {
    const app::SignatureCheck check = app::CheckSignature(text, *key);
    if (check == app::SignatureCheck::Valid)
      return Note{Verdict::Ok, "the list's signature is valid for the list key"};
    return Note{Verdict::Fail,
                std::string(app::SignatureCheckText(check)) +
                    ": updaters built with the list key refuse it when a list line brings it"};
  }
  if (app::LayoutOf(text).lastIsSignature)
    return Note{Verdict::Warn,
                "the list is signed, but there is no list key to check it against (--list-key)"};
  return std::nullopt;
}

Note ListValidatorNote(const std::string& value, bool tag, std::int64_t bytes) {
  if (app::UsableValidator(value, tag)) {
    return {Verdict::Ok, std::string("while it is unchanged, the list costs players a 304 (") +
                             (tag ? "ETag " : "Last-Modified ") + value + ")"};
  }
  return {Verdict::Warn,
          "the list comes without a strong ETag or a Last-Modified: players fetch it whole (" +
              std::to_string(bytes) + " bytes) at every start"};
}

void NoteServedList(std::string_view served, std::string_view local,
                    const std::optional<app::ListKey>& key, std::vector<Note>& notes) {
  const std::optional<std::int32_t> from = app::HighestVersion(local);
  const std::optional<std::int32_t> to = app::HighestVersion(served);
  auto shown = [](const std::optional<std::int32_t>& version) {
    return version ? std::to_string(*version) : std::string("none");
  };
  const std::string step = "version " + shown(from) + " -> " + shown(to);
  if (const auto refusal = app::RefusalOfFetchedList(served, local, key)) {
    notes.push_back({Verdict::Fail, "players refuse the server's list (" + *refusal + "; " + step +
                                        ") and keep the one they have"});
    return;
  }
  if (served == local) {
    notes.push_back(
        {Verdict::Ok, "the server's list is this list: players keep it (" + step + ")"});
    return;
  }
  notes.push_back({Verdict::Ok, std::string("players accept the server's list") +
                                    (key ? ", signed by the list key" : ", unsigned") +
                                    ", and go on with it in the same run (" + step + ")"});
}

}  // namespace kit
