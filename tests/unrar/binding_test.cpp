#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "extractor_events.h"
#include "temp_folder.h"
#include "test_double.h"
#include "test_seam.h"
#include "unrar/unrar_archive.h"
#include "unrar/unrar_binding.h"

namespace {

using test_support::TempFolder;
using test_support::WriteFileBytes;

using Presence = std::array<bool, unrar::kUnRarExportCount>;

// The entry points in the order of their exports, null or not.
Presence PresentEntryPoints() {
#define UNRAR_IS_PRESENT(name) unrar::name != nullptr,
  return {UNRAR_EXPORTS(UNRAR_IS_PRESENT)};
#undef UNRAR_IS_PRESENT
}

Presence Every(bool present) {
  Presence presence;
  presence.fill(present);
  return presence;
}

const Presence kAll = Every(true);
const Presence kNone = Every(false);

TEST(UnRarBinding, ResolvesEveryExportAndEmptiesThemAgainWhenFreed) {
  TestDoubleLibrary testDouble;
  testDouble.script().version = 4242;

  unrar::LoadUnRarLibrary();
  EXPECT_TRUE(unrar::UnRarLoaded());
  EXPECT_EQ(PresentEntryPoints(), kAll);
  EXPECT_EQ(unrar::RARGetDllVersion(), 4242);

  unrar::FreeUnRarLibrary();
  EXPECT_FALSE(unrar::UnRarLoaded());
  EXPECT_EQ(PresentEntryPoints(), kNone);

  unrar::FreeUnRarLibrary();  // nothing held: nothing changes
  EXPECT_FALSE(unrar::UnRarLoaded());
}

TEST(UnRarBinding, WithoutALibraryFileNothingIsLoadedAndExtractReportsIt) {
  TempFolder folder;
  const std::string archive = (folder.path() / "some.rar").string();
  WriteFileBytes(archive, "Rar!");
  const test_support::TestSeam candidates(
      unrar::SetUnRarLibraryCandidatesForTesting,
      std::vector<std::string>{(folder.path() / "libunrar.so").string()});
  {
    TUnRarArchive extractor;
    EXPECT_FALSE(unrar::UnRarLoaded());
    EXPECT_EQ(PresentEntryPoints(), kNone);
    EXPECT_EQ(extractor.LibraryVersion, 0);

    ExtractorEvents events;
    events.AttachTo(extractor);
    extractor.ArchiveFile = archive;
    extractor.DestinationFolder = folder.path().string() + "/";
    extractor.SetMode(0);
    extractor.Extract();
    extractor.Extract();
    EXPECT_EQ(events.lines, (std::vector<std::string>{"error 0 UnRar.Dll not loaded",
                                                      "error 0 UnRar.Dll not loaded"}));
  }
}

// A library lacking one export still counts as loaded, with only that entry point empty. The
// extractor refuses to run without any of the six calls it makes, and runs without the others.
TEST(UnRarBinding, LibraryLackingOneExport) {
  const std::vector<std::string> doubles = {UNRAR_TEST_DOUBLES_LACKING};
#define UNRAR_NAME(name) #name,
  const std::vector<std::string> exportNames = {UNRAR_EXPORTS(UNRAR_NAME)};
#undef UNRAR_NAME
  ASSERT_EQ(doubles.size(), exportNames.size());
  const std::set<std::string> neededByExtractor = {"RAROpenArchive",  "RARCloseArchive",
                                                   "RARReadHeaderEx", "RARProcessFile",
                                                   "RARSetCallback",  "RARGetDllVersion"};
  TempFolder folder;
  const std::string archive = (folder.path() / "some.rar").string();
  WriteFileBytes(archive, "Rar!");

  for (std::size_t missing = 0; missing < doubles.size(); ++missing) {
    SCOPED_TRACE(doubles[missing]);
    TestDoubleLibrary testDouble(doubles[missing]);
    testDouble.script().headerResultCount = 1;  // one entry
    TUnRarArchive extractor;
    EXPECT_TRUE(unrar::UnRarLoaded());
    Presence expectedPresent = kAll;
    expectedPresent[missing] = false;
    EXPECT_EQ(PresentEntryPoints(), expectedPresent);

    ExtractorEvents events;
    events.AttachTo(extractor);
    extractor.ArchiveFile = archive;
    extractor.DestinationFolder = folder.path().string() + "/";
    extractor.SetMode(0);
    extractor.Extract();
    if (neededByExtractor.count(exportNames[missing]) != 0) {
      EXPECT_EQ(events.lines, std::vector<std::string>{"error 0 UnRar.Dll not loaded"});
      EXPECT_STREQ(testDouble.script().log, "");
    } else {
      EXPECT_EQ(events.lines, (std::vector<std::string>{"opening", "opened", "closed"}));
      EXPECT_STREQ(testDouble.script().log, "open setcallback header process header close");
    }
  }
}

#ifndef _WIN32
// A library file in the working directory is not loaded as code unless that directory is the
// updater's own: the search goes to the system's folders, where the real library lies.
TEST(UnRarBinding, IgnoresALibraryInTheWorkingDirectory) {
  TempFolder folder;
  for (const char* name : {"libunrar.so", "libunrar.so.5"}) {
    std::filesystem::copy_file(UNRAR_TEST_DOUBLE_PATH, folder.path() / name);
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  unrar::LoadUnRarLibrary();
  std::filesystem::current_path(previous);

  ASSERT_TRUE(unrar::UnRarLoaded()) << "the system's unrar library is not installed";
  EXPECT_GT(unrar::RARGetDllVersion(), 0);  // the stand-in's unscripted answer is 0
  unrar::FreeUnRarLibrary();
}

// A copy beside the updater wins over the system's library, under either of its names.
TEST(UnRarBinding, PrefersALibraryInTheUpdatersOwnFolder) {
  for (const char* name : {"libunrar.so", "libunrar.so.5"}) {
    SCOPED_TRACE(name);
    TempFolder folder;
    std::filesystem::copy_file(UNRAR_SEARCH_PROBE_PATH, folder.path() / "probe");
    std::filesystem::copy_file(UNRAR_TEST_DOUBLE_PATH, folder.path() / name);
    const std::string command = "cd / && '" + (folder.path() / "probe").string() + "'";
    FILE* output = popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    char answer[32] = {};
    const bool read = std::fgets(answer, sizeof answer, output) != nullptr;
    pclose(output);
    ASSERT_TRUE(read);
    EXPECT_STREQ(answer, "0\n") << "the stand-in answers 0, the system's library 8";
  }
}
#endif

}  // namespace
