// What the tests of fetching one entry share: a game folder with the window made, the folder
// archives unpack into (the test program's own), archives made with `rar`, and the bytes and
// names the tests compare.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixture_server.h"
#include "game_folder.h"
#include "os/character_conversion.h"
#include "os/files.h"
#include "os/sha256.h"
#include "rar_maker.h"
#include "util/gbk.h"
#include "util/sha256_text.h"

namespace test_support {

class DownloadTest : public GameFolderTest {
 protected:
  // The bytes and names the tests compare.
  static std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  // The names in a folder, without its subfolders' contents.
  static std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  }

  static std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
  }

  static util::Sha256Digest DigestOf(const std::string& bytes) {
    os::Sha256Hasher hasher;
    hasher.Update(bytes.data(), bytes.size());
    return hasher.Finish();
  }

  // The names beside `localName` in the game folder that are not the file itself.
  static std::vector<std::string> Beside(const fs::path& folder, const std::string& localName) {
    std::vector<std::string> names;
    for (const std::string& name : Names(folder)) {
      if (name != localName && name.rfind(localName, 0) == 0) names.push_back(name);
    }
    return names;
  }

  void SetUp() override {
    GameFolderTest::SetUp();
    os::UseUtf8CharacterConversion();
    StartWindow();
    // Archives unpack into the folder of the running program: this test's own.
    updaterFolder_ = util::GbkToUtf8(os::ExtractFilePath(os::ExecutablePath()));
    unpacked_ = fs::path(updaterFolder_) / ("unpacked-" + std::to_string(getpid()));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(unpacked_, ignored);
    GameFolderTest::TearDown();
  }

  // A RAR archive, made with `rar`, holding a file in a folder and a Chinese file name.
  std::string MakeArchive() {
    const fs::path source = root() / "archive-source";
    const std::string top = unpacked_.filename().string();
    fs::create_directories(source / top / "maps");
    WriteFileBytes(source / top / "maps" / "town.map", "town map v3\n");
    WriteFileBytes(source / top / "说明.txt", "notes\n");
    EXPECT_TRUE(test_support::RunRar(source, "a -r ../made.rar " + top));
    const std::string bytes = ReadFileBytes(root() / "made.rar");
    fs::remove_all(source);
    fs::remove(root() / "made.rar");
    return bytes;
  }

  bool Unpacked() const { return fs::exists(unpacked_ / "maps" / "town.map"); }

  // An archive made with `rar` from `files` (names below the unpacked folder), with the given
  // switches; volumes other than the first are left in the game folder under their own names.
  std::string MakeArchiveOf(const std::vector<std::pair<std::string, std::string>>& files,
                            const std::string& switches, const std::string& name = "made.rar") {
    const fs::path source = root() / "archive-source";
    const std::string top = unpacked_.filename().string();
    std::string names;
    for (const auto& [file, content] : files) {
      fs::create_directories((source / top / file).parent_path());
      WriteFileBytes(source / top / file, content);
      names += " '" + top + "/" + file + "'";
    }
    EXPECT_TRUE(test_support::RunRar(source, "a " + switches + " ../" + name + names)) << switches;
    const std::string bytes = ReadFileBytes(root() / name);
    fs::remove_all(source);
    fs::remove(root() / name);
    return bytes;
  }

  std::string updaterFolder_;
  fs::path unpacked_;
};

}  // namespace test_support
