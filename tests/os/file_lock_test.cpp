#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "os/file_lock.h"
#include "os/files.h"
#include "temp_folder.h"

namespace {

using State = os::FileLock::State;

TEST(FileLock, OneOwnerAtATimeAndTheFileStaysUsable) {
  test_support::TempFolder folder("file-lock");
  const std::string path = folder / "list.txt";
  folder.Write("list.txt", "1,a,b\r\n");

  os::FileLock first = os::FileLock::TryTake(path);
  ASSERT_EQ(first.state(), State::Held);
  EXPECT_EQ(os::FileLock::TryTake(path).state(), State::Busy);
  // The lock is advisory: the file is still read and written as before.
  EXPECT_EQ(os::ReadSharedFile(path), "1,a,b\r\n");

  // The lock moves with its owner and goes with the last one.
  os::FileLock moved = std::move(first);
  EXPECT_EQ(first.state(), State::NoLock);
  EXPECT_EQ(os::FileLock::TryTake(path).state(), State::Busy);
  moved = os::FileLock();
  EXPECT_EQ(os::FileLock::TryTake(path).state(), State::Held);
}

TEST(FileLock, AMissingFileLocksNothing) {
  test_support::TempFolder folder("file-lock");
  EXPECT_EQ(os::FileLock::TryTake(folder / "none.txt").state(), State::NoLock);
}

}  // namespace
