#include <unistd.h>

#include <cstdio>

#include "kit/console.h"

namespace kit {

void WriteOut(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

void WriteErr(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

bool ErrIsTerminal() { return isatty(fileno(stderr)) == 1; }

}  // namespace kit
