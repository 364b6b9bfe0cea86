#include "os/library.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(LoadedLibrary, LoadsSystemLibraryByFileName) {
  os::LoadedLibrary math = os::LoadedLibrary::LoadFromSystem("libm.so.6");
  ASSERT_TRUE(math);
  EXPECT_NE(math.Symbol("cos"), nullptr);
  EXPECT_EQ(math.Symbol("no_such_export"), nullptr);

  os::LoadedLibrary moved = std::move(math);
  EXPECT_FALSE(math);
  EXPECT_TRUE(moved);
  moved.Reset();
  EXPECT_FALSE(moved);
  EXPECT_EQ(moved.Symbol("cos"), nullptr);
}

TEST(LoadedLibrary, SystemLookupTakesNoPathAndNoSearchPath) {
  EXPECT_FALSE(os::LoadedLibrary::LoadFromSystem("/lib/libm.so.6"));
  EXPECT_FALSE(os::LoadedLibrary::LoadFromSystem(".\\libm.so.6"));
  EXPECT_FALSE(os::LoadedLibrary::LoadFromSystem(""));
  EXPECT_FALSE(os::LoadedLibrary::LoadFromPath("libm.so.6"));

  // Put a copy of a system library where only LD_LIBRARY_PATH (set to this folder when the
  // tests run) leads: the system lookup must not find it, though its full path loads.
  os::LoadedLibrary math = os::LoadedLibrary::LoadFromSystem("libm.so.6");
  ASSERT_TRUE(math);
  Dl_info info{};
  ASSERT_NE(dladdr(math.Symbol("cos"), &info), 0);
  const fs::path folder = OS_TESTS_SEARCH_PATH;
  fs::create_directories(folder);
  const fs::path copy = folder / "libsearchpathonly.so";
  fs::copy_file(info.dli_fname, copy, fs::copy_options::overwrite_existing);

  EXPECT_FALSE(os::LoadedLibrary::LoadFromSystem("libsearchpathonly.so"));
  os::LoadedLibrary direct = os::LoadedLibrary::LoadFromPath(copy.string());
  ASSERT_TRUE(direct);
  EXPECT_NE(direct.Symbol("cos"), nullptr);
}

}  // namespace
