// Access to the scripted stand-in for the unrar library from a test.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/library.h"
#include "test_double_script.h"
#include "test_seam.h"
#include "unrar/unrar_binding.h"

// The test holds its own reference to the stand-in, so its script outlives the extractor's
// unloading. The extractor under test finds the stand-in as its only candidate.
class TestDoubleLibrary {
 public:
  explicit TestDoubleLibrary(const std::string& path = UNRAR_TEST_DOUBLE_PATH)
      : library_(os::LoadedLibrary::LoadFromPath(path)) {
    if (!library_) {
      ADD_FAILURE() << "cannot load " << path;
      return;
    }
    using Instance = TestDoubleScript* (*)();
    script_ = reinterpret_cast<Instance>(library_.Symbol("TestDoubleScriptInstance"))();
    *script_ = TestDoubleScript{};
    candidates_.emplace(unrar::SetUnRarLibraryCandidatesForTesting, std::vector<std::string>{path});
  }
  ~TestDoubleLibrary() { unrar::FreeUnRarLibrary(); }
  TestDoubleLibrary(const TestDoubleLibrary&) = delete;
  TestDoubleLibrary& operator=(const TestDoubleLibrary&) = delete;

  TestDoubleScript& script() { return *script_; }

 private:
  os::LoadedLibrary library_;
  TestDoubleScript* script_ = nullptr;
  std::optional<test_support::TestSeam<std::optional<std::vector<std::string>>>> candidates_;
};
