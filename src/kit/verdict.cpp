#include "kit/verdict.h"

namespace kit {

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ok:
      return "OK";
    case Verdict::Warn:
      return "WARN";
    case Verdict::Fail:
      return "FAIL";
  }
  return "FAIL";
}

Verdict Worst(const std::vector<Note>& notes) {
  Verdict worst = Verdict::Ok;
  for (const Note& note : notes) {
    if (note.verdict > worst) worst = note.verdict;
  }
  return worst;
}

}  // namespace kit
