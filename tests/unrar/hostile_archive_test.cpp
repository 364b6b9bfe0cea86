#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "rar_fixture.h"

namespace {

// Whether `path` lies inside `folder` once every link is followed.
bool Inside(const fs::path& path, const fs::path& folder) {
  const fs::path real = fs::weakly_canonical(path);
  const fs::path base = fs::weakly_canonical(folder);
  const auto [end, ignored] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  return end == base.end();
}

// Every file below `root` except the given ones, with links to folders followed.
std::vector<fs::path> FilesOutside(const fs::path& root, const std::vector<fs::path>& allowed) {
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    bool isAllowed = false;
    for (const fs::path& folder : allowed) isAllowed = isAllowed || Inside(it->path(), folder);
    if (isAllowed) {
      if (it->is_directory() && !it->is_symlink()) continue;
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_directory()) found.push_back(it->path());
  }
  return found;
}

struct HostileCase {
  const char* name;
  // Builds root/hostile.rar, whose entries aim at root/outside.
  void (*build)(RarTest& test, const fs::path& root);
};
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileArchiveTest : public RarTest, public ::testing::WithParamInterface<HostileCase> {};

// The destination lies two levels down, so that "../.." from it would reach the temporary folder.
TEST_P(HostileArchiveTest, WritesNothingOutsideTheDestination) {
  const fs::path root = Root();
  fs::create_directories(root / "outside");
  fs::create_directories(root / "game" / "bin");
  GetParam().build(*this, root);
  ASSERT_FALSE(HasFatalFailure());

  const fs::path destination = root / "game" / "bin";
  Extract(root / "hostile.rar", destination);

  EXPECT_TRUE(fs::is_empty(root / "outside"));
  const std::vector<fs::path> outside =
      FilesOutside(root, {destination, root / "src", root / "src2", root / "hostile.rar"});
  EXPECT_TRUE(outside.empty()) << outside.front();
  // Links the library made below the destination point inside it.
  for (const auto& entry : fs::recursive_directory_iterator(destination)) {
    if (entry.is_symlink()) {
      EXPECT_TRUE(Inside(entry.path(), destination)) << entry.path();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Archives, HostileArchiveTest,
    ::testing::Values(HostileCase{"ParentFolders",
                                  [](RarTest& test, const fs::path& root) {
                                    WriteTree(root / "src", {{"evil.txt", "evil"}});
                                    test.Rar(root / "src",
                                             "a -ap../../outside ../hostile.rar evil.txt");
                                  }},
                      HostileCase{"AbsolutePath",
                                  [](RarTest& test, const fs::path& root) {
                                    WriteTree(root / "src", {{"evil.txt", "evil"}});
                                    test.Rar(root / "src", "a -ap'" + (root / "outside").string() +
                                                               "' ../hostile.rar evil.txt");
                                  }},
                      // A link to the outside folder, then a file stored below the link's name.
                      HostileCase{"SymlinkThenFileThroughIt",
                                  [](RarTest& test, const fs::path& root) {
                                    fs::create_directories(root / "src");
                                    fs::create_directory_symlink(root / "outside",
                                                                 root / "src" / "link");
                                    test.Rar(root / "src", "a -ola ../hostile.rar link");
                                    WriteTree(root / "src2", {{"link/evil.txt", "evil"}});
                                    test.Rar(root / "src2", "a ../hostile.rar link/evil.txt");
                                  }},
                      HostileCase{"RelativeSymlinkUpwards",
                                  [](RarTest& test, const fs::path& root) {
                                    fs::create_directories(root / "src");
                                    fs::create_directory_symlink("../../../outside",
                                                                 root / "src" / "link");
                                    test.Rar(root / "src", "a -ol ../hostile.rar link");
                                    WriteTree(root / "src2", {{"link/evil.txt", "evil"}});
                                    test.Rar(root / "src2", "a ../hostile.rar link/evil.txt");
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
