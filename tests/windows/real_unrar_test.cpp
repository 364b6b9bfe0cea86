// The extractor with the real unrar.dll under Wine: archives applied whole or not at all, an
// archive that replaces the loaded library, Chinese names, a destination whose name no narrow
// code page holds on a volume without short names, and names that try to leave the destination.
// The archives are made on the build machine (make_unrar_fixtures.sh), those of the older
// format by the tests themselves (rar4_maker.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/leftover_sweep.h"
#include "os/staging_folder.h"
#include "os/windows_win.h"
#include "rar4_maker.h"
#include "temp_folder.h"
#include "test_seam.h"
#include "unrar/archive_chain.h"
#include "unrar/unrar_archive.h"
#include "unrar/unrar_binding.h"
#include "util/gbk_wide_win.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFileBytes;
using test_support::WriteFileBytes;

// A build-machine path as the Windows program sees it, on the drive Wine maps to "/".
fs::path FromBuildMachine(const std::string& path) {
  std::wstring wide = L"Z:";
  for (char c : path) wide += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return fs::path(wide);
}

fs::path Fixture(const char* name) { return FromBuildMachine(UNRAR_FIXTURES) / name; }

std::set<std::wstring> Names(const fs::path& folder) {
  std::set<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().wstring());
  }
  return names;
}

class RealUnrarDll : public ::testing::Test {
 protected:
  void SetUp() override { UseLibrary(FromBuildMachine(UNRAR_DLL)); }
  void TearDown() override {
    extractor_.reset();
    candidates_.reset();
  }

  void UseLibrary(const fs::path& dll) {
    extractor_.reset();
    candidates_.reset();
    candidates_.emplace(unrar::SetUnRarLibraryCandidatesForTesting,
                        std::vector<std::string>{util::WideToGbk(dll.wstring())});
    extractor_.emplace();
    ASSERT_TRUE(unrar::UnRarLoaded());
  }

  // Unpacks a fixture below `destination`, named natively; true when it was put in place whole.
  bool Extract(const fs::path& archive, const fs::path& destination) {
    TUnRarArchive& extractor = *extractor_;
    extractor.ArchiveFile = util::WideToGbk(archive.wstring());
    extractor.DestinationFolder = util::WideToGbk((destination / L"").wstring());
    extractor.NativeDestinationFolder = destination;
    extractor.SetMode(0);
    extractor.Extract();
    return extractor.Unpacked();
  }

  test_support::TempFolder folder_;
  std::optional<test_support::TestSeam<std::optional<std::vector<std::string>>>> candidates_;
  std::optional<TUnRarArchive> extractor_;
};

TEST_F(RealUnrarDll, ChineseNamesIntoAFolderNoCodePageHoldsWithoutShortNames) {
  const test_support::TestSeam noShortNames(os::SetShortNamesUnavailableForTesting, true);
  for (const wchar_t* name : {L"\u6E38\u620F", L"Gr\u00F6\u00DFe", L"\uAC8C\uC784"}) {
    const fs::path destination = folder_.path() / name;
    fs::create_directories(destination);
    EXPECT_TRUE(Extract(Fixture("chinese.rar"), destination)) << util::WideToGbk(name);
    EXPECT_EQ(ReadFileBytes(destination / L"\u5730\u56FE" / L"\u8BF4\u660E.txt"), "map\n");
    EXPECT_EQ(Names(destination), std::set<std::wstring>{L"\u5730\u56FE"});
  }
}

TEST_F(RealUnrarDll, AnArchiveThatCannotBeUnpackedWholeChangesNothing) {
  const fs::path destination = folder_.path() / L"game";
  WriteFileBytes(destination / L"a.txt", "old a\n");
  WriteFileBytes(destination / L"b.txt", "old b\n");
  for (const char* archive :
       {"damaged.rar", "cut.rar", "no-end-block.rar", "nine-bytes.rar", "set.part1.rar"}) {
    SCOPED_TRACE(archive);
    EXPECT_FALSE(Extract(Fixture(archive), destination));
    EXPECT_EQ(ReadFileBytes(destination / L"a.txt"), "old a\n");
    EXPECT_EQ(ReadFileBytes(destination / L"b.txt"), "old b\n");
    EXPECT_EQ(Names(destination), (std::set<std::wstring>{L"a.txt", L"b.txt"}));
  }
  EXPECT_TRUE(Extract(Fixture("sound.rar"), destination));
  EXPECT_EQ(ReadFileBytes(destination / L"a.txt"), "new a\n");
  EXPECT_EQ(ReadFileBytes(destination / L"c.txt"), "new c\n");
}

// The older format, made from its description: the library unpacks it whole, and nothing of
// it when it is cut at any block boundary.
TEST_F(RealUnrarDll, ARar4ArchiveUnpacksWholeOrNotAtAll) {
  const std::string whole =
      rar4::Make({{"a.txt", "new a\n"}, {"sub\\b.txt", "new b\n"}, {"c.txt", "new c\n"}});
  std::vector<std::size_t> cuts;
  for (std::size_t size = 7; size < whole.size(); ++size) {
    if (unrar::WalkArchiveChain(std::string_view(whole).substr(0, size)).fault ==
        "no end-of-archive block")
      cuts.push_back(size);
  }
  ASSERT_EQ(cuts.size(), 5u);  // after the marker, the main header and each entry
  const fs::path destination = folder_.path() / L"game";
  WriteFileBytes(destination / L"a.txt", "old a\n");
  for (const std::size_t size : cuts) {
    SCOPED_TRACE(size);
    WriteFileBytes(folder_.path() / L"old.rar", whole.substr(0, size));
    EXPECT_FALSE(Extract(folder_.path() / L"old.rar", destination));
    EXPECT_EQ(ReadFileBytes(destination / L"a.txt"), "old a\n");
    EXPECT_EQ(Names(destination), std::set<std::wstring>{L"a.txt"});
  }
  WriteFileBytes(folder_.path() / L"old.rar", whole);
  EXPECT_TRUE(Extract(folder_.path() / L"old.rar", destination));
  EXPECT_EQ(ReadFileBytes(destination / L"a.txt"), "new a\n");
  EXPECT_EQ(ReadFileBytes(destination / L"sub" / L"b.txt"), "new b\n");
  EXPECT_EQ(ReadFileBytes(destination / L"c.txt"), "new c\n");
}

// Windows cannot replace a loaded library but can rename it: the old file goes aside, the new
// one takes its name, the library goes on working, and what was set aside goes at the next start.
TEST_F(RealUnrarDll, AnArchiveMayReplaceTheLibraryInUse) {
  const fs::path destination = folder_.path() / L"game";
  fs::create_directories(destination);
  fs::copy_file(FromBuildMachine(UNRAR_DLL), destination / L"unrar.dll");
  UseLibrary(destination / L"unrar.dll");

  EXPECT_TRUE(Extract(Fixture("library.rar"), destination));
  EXPECT_TRUE(Extract(Fixture("after.rar"), destination));
  EXPECT_EQ(ReadFileBytes(destination / L"after.txt"), "after\n");
  const std::string original = ReadFileBytes(FromBuildMachine(UNRAR_DLL));
  EXPECT_EQ(ReadFileBytes(destination / L"unrar.dll"), original + std::string(4096, '\0'));

  extractor_.reset();  // the library is unloaded: the next start may remove what was set aside
  os::RemoveStagingFolder(destination);
  EXPECT_EQ(Names(destination), (std::set<std::wstring>{L"after.txt", L"unrar.dll"}));
}

// A fetched file over a loaded library: the same rename aside, for a list line.
TEST_F(RealUnrarDll, AFetchedFileMayReplaceALoadedLibrary) {
  const fs::path dll = folder_.path() / L"loaded.dll";
  fs::copy_file(FromBuildMachine(UNRAR_DLL), dll);
  HMODULE loaded = LoadLibraryW(dll.c_str());
  ASSERT_NE(loaded, nullptr);
  os::WriteWholeFile(util::WideToGbk(dll.wstring()), "the new library\n");
  EXPECT_EQ(ReadFileBytes(dll), "the new library\n");
  FreeLibrary(loaded);
  os::RemoveLeftoversOf({util::WideToGbk(dll.wstring())});
  EXPECT_EQ(Names(folder_.path()), std::set<std::wstring>{L"loaded.dll"});
}

// A game folder deeper than MAX_PATH: the archive is unpacked and applied there whole, over an
// older file, and nothing of the unpacking is left.
TEST_F(RealUnrarDll, AnArchiveUnpacksIntoAFolderBeyondMaxPath) {
  fs::path destination = L"\\\\?\\" + folder_.path().wstring();
  std::vector<fs::path> made;
  for (int i = 0; destination.native().size() < 300; ++i) {
    destination /= L"\u6E38\u620F\u6587\u4EF6\u5939-" + std::to_wstring(i);  // 游戏文件夹-i
    ASSERT_TRUE(CreateDirectoryW(destination.c_str(), nullptr)) << GetLastError();
    made.push_back(destination);
  }
  WriteFileBytes(destination / L"a.txt", "old a\n");
  EXPECT_TRUE(Extract(Fixture("sound.rar"), destination));
  EXPECT_EQ(ReadFileBytes(destination / L"a.txt"), "new a\n");
  EXPECT_EQ(ReadFileBytes(destination / L"c.txt"), "new c\n");
  std::vector<std::wstring> names;
  for (const std::wstring name : {L"a.txt", L"b.txt", L"c.txt", L".updater-unpack~"}) {
    if (GetFileAttributesW((destination / name).c_str()) != INVALID_FILE_ATTRIBUTES) {
      names.push_back(name);
    }
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"b.txt", L"c.txt"}));
  for (const std::wstring name : {L"a.txt", L"b.txt", L"c.txt"}) {
    DeleteFileW((destination / name).c_str());
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(it->c_str());
}

TEST_F(RealUnrarDll, NamesThatClimbOutStayInside) {
  const fs::path destination = folder_.path() / L"game" / L"bin";
  fs::create_directories(destination);
  fs::create_directories(folder_.path() / L"outside");
  Extract(Fixture("hostile.rar"), destination);
  EXPECT_TRUE(fs::is_empty(folder_.path() / L"outside"));
  EXPECT_EQ(Names(folder_.path() / L"game"), std::set<std::wstring>{L"bin"});
}

}  // namespace
