// Prints the SHA-256 of each file named, as sha256sum does, through the updater's own hasher:
// each file read in blocks of the updater's receive size and fed to it, as a check of the
// files a player already has would. For the hashing benchmark.
// Usage: hash_bench <file>...
#include <cstdio>
#include <exception>
#include <vector>

#include "app/receive_block.h"
#include "os/sha256.h"
#include "util/sha256_text.h"

int main(int argc, char** argv) {
  std::vector<char> block(app::kReceiveBlock);
  os::Sha256Hasher hasher;
  for (int i = 1; i < argc; ++i) {
    std::FILE* file = std::fopen(argv[i], "rbe");
    if (file == nullptr) {
      std::perror(argv[i]);
      return 1;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);  // whole blocks: a stream buffer would only copy
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
      hasher.Update(block.data(), got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
      std::perror(argv[i]);
      return 1;
    }
    std::printf("%s  %s\n", util::Sha256Hex(hasher.Finish()).c_str(), argv[i]);
  }
  return 0;
}
