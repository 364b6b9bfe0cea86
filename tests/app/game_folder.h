// A temporary game folder that becomes the working directory for one test, with a headless
// application and a stub game that leaves a marker each time it is started.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/form1.h"
#include "temp_folder.h"
#include "ui/application.h"
#include "ui/headless/headless_driver.h"

namespace test_support {

namespace fs = std::filesystem;

class GameFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    folder_.emplace("updater-game-");
    root_ = folder_->path();
    fs::current_path(root_);
    LastVersion = 0;
  }

  void TearDown() override {
    app_.reset();
    fs::current_path(previous_);
    folder_.reset();
  }

  // The stand-in game (a script on POSIX, a small program on Windows, named by the build)
  // appends a line to game-started.txt in the working directory each time it runs.
  void InstallGameStub() {
    const fs::path game = root_ / "Tarvelin.exe";
    fs::copy_file(APP_TESTS_STUB_GAME, game);
    fs::permissions(game, fs::perms::owner_all);
  }

  // Waits a bounded time for the detached game stub; returns how often it ran.
  int GameStarts(std::chrono::milliseconds wait = std::chrono::milliseconds(3000)) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!fs::exists(root_ / "game-started.txt") && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string text = ReadFileBytes(root_ / "game-started.txt");
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
  }

  void WriteList(const std::string& bytes) {
    fs::create_directories(root_ / "Didazuz");
    WriteFileBytes(root_ / "Didazuz" / "UpFileList.txt", bytes);
  }

  std::string VersionFile() { return ReadFileBytes(root_ / "Didazuz" / "ver.dat"); }

  // Creates the application and the window, which runs FormCreate.
  TForm1& StartWindow() {
    auto driver = std::make_unique<ui::HeadlessDriver>();
    driver_ = driver.get();
    app_ = std::make_unique<ui::TApplication>(std::move(driver));
    app_->Initialize();
    app_->CreateForm(Form1);
    return *Form1;
  }

  ui::TApplication& app() { return *app_; }
  ui::HeadlessDriver& driver() { return *driver_; }
  const fs::path& root() const { return root_; }

 private:
  fs::path previous_;
  std::optional<TempFolder> folder_;
  fs::path root_;
  std::unique_ptr<ui::TApplication> app_;
  ui::HeadlessDriver* driver_ = nullptr;
};

}  // namespace test_support
