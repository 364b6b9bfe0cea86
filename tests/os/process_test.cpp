#include "os/process.h"
#include "os/character_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <sstream>
#include <string>

#include "os/clock.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// Polls for a file for a few seconds at most.
bool WaitForFile(const fs::path& path) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(path)) return true;
    os::SleepMs(10);
  }
  return false;
}

class StartProgramHiddenTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = fs::current_path(); }
  void TearDown() override { fs::current_path(previous_); }

  fs::path previous_;
  TempFolder dir_;
};

TEST_F(StartProgramHiddenTest, ProgramRunsDetachedWithNothingInherited) {
  // A descriptor we hold without close-on-exec; the program must not see it.
  const int held = open(dir_.path().c_str(), O_RDONLY);
  ASSERT_GE(held, 3);

  // The script reports its standard streams, whether it got our descriptor, and its session.
  const std::string fd = std::to_string(held);
  dir_.Write("start.sh",
             "#!/bin/sh\n"
             "in=$(readlink /proc/$$/fd/0)\n"
             "out=$(readlink /proc/$$/fd/1)\n"
             "err=$(readlink /proc/$$/fd/2)\n"
             "held=no; [ -e /proc/$$/fd/" +
                 fd +
                 " ] && held=yes\n"
                 "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
                 "echo \"$in $out $err $held $sid\" > report.tmp && mv report.tmp report\n");
  fs::permissions(dir_.path() / "start.sh", fs::perms::owner_all);

  fs::current_path(dir_.path());
  os::StartProgramHidden(".\\start.sh");  // relative to the working directory, as the game is
  close(held);

  // Nothing of ours is left to reap: the program is not our child.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  ASSERT_TRUE(WaitForFile(dir_.path() / "report"));
  std::istringstream report(dir_.Read("report"));
  std::string in, out, err, heldByChild;
  pid_t session = 0;
  report >> in >> out >> err >> heldByChild >> session;
  EXPECT_EQ(in, "/dev/null");
  EXPECT_EQ(out, "/dev/null");
  EXPECT_EQ(err, "/dev/null");
  EXPECT_EQ(heldByChild, "no");
  EXPECT_NE(session, getsid(0));
}

TEST_F(StartProgramHiddenTest, MissingProgramIsIgnored) {
  os::StartProgramHidden(dir_ / "missing.exe");
  os::StartProgramHidden("");
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(UseUtf8CharacterConversion, SetsUtf8CharacterTypeOnly) {
  const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
  os::UseUtf8CharacterConversion();
  const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
  EXPECT_TRUE(ctype == "C.UTF-8" || ctype == "C.utf8") << ctype;
  EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), numeric);
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
