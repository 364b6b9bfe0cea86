// How a finding about a list line counts: fine, worth a look, or broken for the players.
#pragma once

#include <string>
#include <vector>

namespace kit {

enum class Verdict { Ok, Warn, Fail };

const char* VerdictName(Verdict verdict);  // "OK", "WARN", "FAIL"

struct Note {
  Verdict verdict = Verdict::Ok;
  std::string text;  // UTF-8
};

// The worst verdict among the notes; Ok when there are none.
Verdict Worst(const std::vector<Note>& notes);

}  // namespace kit
