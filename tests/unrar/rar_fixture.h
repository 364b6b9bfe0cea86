// Archives made by `rar` at test time in a temporary folder, and extraction of them through the
// real unrar library found by the program's own search.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "extractor_events.h"
#include "os/process.h"
#include "temp_folder.h"
#include "unrar/unrar_archive.h"
#include "unrar/unrar_binding.h"
#include "util/gbk.h"

namespace fs = std::filesystem;
using test_support::ReadFileBytes;
using test_support::TempFolder;
using test_support::WriteFileBytes;

// Relative UTF-8 path -> content. Paths are bytes on POSIX, so UTF-8 text serves as a path.
using FileTree = std::map<std::string, std::string>;

class RarTest : public ::testing::Test {
 public:  // tables of cases arrange through a reference
  RarTest() {
    os::UseUtf8CharacterConversion();
    unrar::SetUnRarLibraryCandidatesForTesting(std::nullopt);
  }

  fs::path Root() const { return folder.path(); }

  void WriteTree(const fs::path& base, const FileTree& tree) {
    for (const auto& [name, content] : tree) WriteFileBytes(base / name, content);
  }

  // Runs `rar` in `workDir`; arguments are given as they would be typed into a shell.
  void Rar(const fs::path& workDir, const std::string& arguments) {
    const std::string command = "cd '" + workDir.string() + "' && LC_ALL=C.UTF-8 rar " + arguments +
                                " -idq -y >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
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
    lastComment = extractor.Comment;
    lastCommentLength = extractor.CommentLength;
    return events;
  }

  TempFolder folder;
  std::string lastComment;
  int lastCommentLength = -1;
};
