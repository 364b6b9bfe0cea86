// Prints the speed texts the program would show, with the regional decimal sign it reads.
#include <cstdio>

#include "util/text.h"

int main() {
  std::printf("%s|%s\n", util::ByteSizeToStr(1125).c_str(), util::ByteSizeToStr(1234567).c_str());
  return 0;
}
