// Prints the SHA-256 of each file named, as sha256sum does, through the updater's own check of
// a file on the disk (os::HashFileInto: its blocks, its hasher), as a check of the files a
// player already has makes it. For the hashing benchmark.
// Usage: hash_bench <file>...
#include <cstdio>
#include <optional>

#include "os/file_digest.h"
#include "os/sha256.h"
#include "util/sha256_text.h"

int main(int argc, char** argv) {
  os::Sha256Hasher hasher;
  for (int i = 1; i < argc; ++i) {
    const std::optional<std::uint64_t> read = os::HashFileInto(argv[i], hasher, nullptr);
    if (!read) {
      std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
      return 1;
    }
    std::printf("%s  %s\n", util::Sha256Hex(hasher.Finish()).c_str(), argv[i]);
  }
  return 0;
}
