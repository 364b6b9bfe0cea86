// Damaged and hostile archives, unpacked as the updater unpacks a fetched one: through the
// extractor and the real unrar library. Whatever the archive holds, the run must end, and
// nothing may land outside the destination folder.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "os/character_conversion.h"
#include "unrar/unrar_archive.h"
#include "util/gbk.h"

namespace {

namespace fs = std::filesystem;

// <temporary folder>/archive-fuzz-<pid>/{update.rar, game/deep/folder/}: a name that climbs out
// of the destination by up to three levels still lands inside the work folder and is seen.
struct Work {
  fs::path root;
  fs::path archive;
  fs::path destination;
};

Work& TheWork() {
  static Work work = [] {
    const char* shm = "/dev/shm";
    const fs::path base = fs::is_directory(shm) ? fs::path(shm) : fs::temp_directory_path();
    Work w;
    w.root = base / ("archive-fuzz-" + std::to_string(getpid()));
    fs::remove_all(w.root);
    w.archive = w.root / "update.rar";
    w.destination = w.root / "game" / "deep" / "folder";
    fs::create_directories(w.destination);
    return w;
  }();
  return work;
}

TUnRarArchive& TheExtractor() {
  static TUnRarArchive* extractor = [] {
    os::UseUtf8CharacterConversion();
    // Loaded once for the whole run. No hook is attached, as in the updater: an encrypted
    // archive gets an empty password, which the library takes as none.
    return new TUnRarArchive();
  }();
  return *extractor;
}

// Everything below `folder` except `allowed` and what lies in it.
bool OnlyHolds(const fs::path& folder, const fs::path& allowed, const fs::path& file) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const fs::path& p = entry.path();
    const auto [end, _] = std::mismatch(allowed.begin(), allowed.end(), p.begin(), p.end());
    const bool withinAllowed = end == allowed.end();
    const bool aboveAllowed = allowed.string().starts_with(p.string() + "/");
    if (!withinAllowed && !aboveAllowed && p != file) {
      std::fprintf(stderr, "outside the destination: %s\n", p.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Work& work = TheWork();
  TUnRarArchive& extractor = TheExtractor();
  {
    std::ofstream out(work.archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  extractor.ArchiveFile = util::Utf8ToGbk(work.archive.string());
  extractor.DestinationFolder = util::Utf8ToGbk((work.destination / "").string());
  extractor.SetMode(0);
  try {
    extractor.Extract();
  } catch (...) {
    // Only a hook's exception may leave; these hooks throw none.
    FUZZ_CHECK(false);
  }
  FUZZ_CHECK(OnlyHolds(work.root, work.destination, work.archive));
  std::error_code ignored;
  fs::remove_all(work.root / "game", ignored);
  fs::create_directories(work.destination);
  return 0;
}
