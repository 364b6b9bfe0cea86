// Archives made by `rar` at test time in a temporary folder, and extraction of them through the
// real unrar library found by the program's own search.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "extractor_events.h"
#include "os/character_conversion.h"
#include "rar_maker.h"
#include "temp_folder.h"
#include "test_seam.h"
#include "unrar/unrar_archive.h"
#include "unrar/unrar_binding.h"
#include "util/gbk.h"

namespace fs = std::filesystem;
using test_support::FileTree;
using test_support::ReadFileBytes;
using test_support::TempFolder;
using test_support::WriteFileBytes;
using test_support::WriteTree;

class RarTest : public ::testing::Test {
 public:  // tables of cases arrange through a reference
  RarTest() { os::UseUtf8CharacterConversion(); }

  fs::path Root() const { return folder_.path(); }

  // Runs `rar` in `workDir`; arguments are given as they would be typed into a shell.
  void Rar(const fs::path& workDir, const std::string& arguments) {
    ASSERT_TRUE(test_support::RunRar(workDir, arguments)) << "rar " << arguments;
  }

  // Extracts `archive` below `destination` as the updater does, recording the hooks' calls.
  ExtractorEvents Extract(const fs::path& archive, const fs::path& destination,
                          bool setMode = true) {
    TUnRarArchive extractor;
    EXPECT_TRUE(unrar::UnRarLoaded()) << "the unrar library is not installed";
    ExtractorEvents events;
    events.AttachTo(extractor);
    extractor.ArchiveFile = util::Utf8ToGbk(archive.string());
    extractor.DestinationFolder = util::Utf8ToGbk((destination / "").string());
    if (setMode) extractor.SetMode(0);
    extractor.Extract();
    lastComment_ = extractor.Comment;
    lastCommentLength_ = extractor.CommentLength;
    return events;
  }

  // The library the program's own search finds.
  test_support::TestSeam<std::optional<std::vector<std::string>>> normalSearch_{
      unrar::SetUnRarLibraryCandidatesForTesting, std::nullopt};
  TempFolder folder_;
  std::string lastComment_;
  int lastCommentLength_ = -1;
};
