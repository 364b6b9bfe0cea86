#include "kit/list_gate.h"

#include "kit/list_review.h"

namespace kit {

std::vector<std::string> ReasonsNotToSign(std::string_view text, std::string_view baseUrl) {
  std::vector<std::string> reasons;
  for (const ReviewedLine& line : ReviewList(text, baseUrl)) {
    for (const Note& note : line.notes) {
      if (note.verdict == Verdict::Fail)
        reasons.push_back("line " + std::to_string(line.number) + ": " + note.text);
    }
    // A digest the updater cannot read leaves the file unchecked, which a signed list must never
    // do unnoticed; `check` only warns of it in a list already out there.
    if (line.digestUnread)
      reasons.push_back("line " + std::to_string(line.number) +
                        ": the sha256 is not a fourth field of 64 hex digits, so players' "
                        "updaters would not check the file");
  }
  return reasons;
}

}  // namespace kit
