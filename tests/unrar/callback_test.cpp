#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "extractor_events.h"
#include "test_seam.h"
#include "unrar/unrar_api.h"
#include "unrar/unrar_archive.h"
#include "unrar/unrar_binding.h"

namespace {

using unrar::LPARAM;

// The answers need no library: the extractor is made without one.
class CallbackTest : public ::testing::Test {
 protected:
  test_support::TestSeam<std::optional<std::vector<std::string>>> noLibrary_{
      unrar::SetUnRarLibraryCandidatesForTesting, std::vector<std::string>{}};
  TUnRarArchive extractor_;
  ExtractorEvents events_;
};

struct VolumeCase {
  const char* name;
  unsigned int msg;
  LPARAM p2;
  bool hookAttached;
  const char* hookWrites;  // the name the hook puts into the buffer, when not null
  const char* bufferBefore;
  int answer;
  const char* bufferAfter;
  int hookCalls;
};
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }

class VolumeCallbackTest : public CallbackTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeCallbackTest, Answers) {
  const VolumeCase& c = GetParam();
  int hookCalls = 0;
  if (c.hookAttached) {
    extractor_.OnNextVolume = [&](TUnRarArchive& sender, char* volumeName, std::int32_t code) {
      EXPECT_EQ(&sender, &extractor_);
      EXPECT_EQ(code, 0);
      ++hookCalls;
      if (c.hookWrites) std::strcpy(volumeName, c.hookWrites);
    };
  }
  char buffer[64] = {};
  std::strcpy(buffer, c.bufferBefore);
  EXPECT_EQ(extractor_.HandleCallback(c.msg, reinterpret_cast<LPARAM>(buffer), c.p2), c.answer);
  EXPECT_STREQ(buffer, c.bufferAfter);
  EXPECT_EQ(hookCalls, c.hookCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, VolumeCallbackTest,
    ::testing::Values(
        // No hook to name another volume: ending is the only answer that cannot loop for ever.
        VolumeCase{"AskWithoutHook", unrar::UCM_CHANGEVOLUME, unrar::RAR_VOL_ASK, false, nullptr,
                   "set.part2.rar", -1, "set.part2.rar", 0},
        VolumeCase{"AskHookNamesAnother", unrar::UCM_CHANGEVOLUME, unrar::RAR_VOL_ASK, true,
                   "other.rar", "set.part2.rar", 0, "other.rar", 1},
        VolumeCase{"AskHookKeepsName", unrar::UCM_CHANGEVOLUME, unrar::RAR_VOL_ASK, true, nullptr,
                   "set.part2.rar", 0, "set.part2.rar", 1},
        VolumeCase{"AskHookClearsName", unrar::UCM_CHANGEVOLUME, unrar::RAR_VOL_ASK, true, "",
                   "set.part2.rar", -1, "", 1},
        VolumeCase{"AskEmptyName", unrar::UCM_CHANGEVOLUME, unrar::RAR_VOL_ASK, false, nullptr, "",
                   -1, "", 0},
        VolumeCase{"Notify", unrar::UCM_CHANGEVOLUME, unrar::RAR_VOL_NOTIFY, true, "x",
                   "set.part2.rar", 0, "set.part2.rar", 0},
        VolumeCase{"OtherMode", unrar::UCM_CHANGEVOLUME, 7, true, "x", "set.part2.rar", 0,
                   "set.part2.rar", 0},
        // The wide question is left to the narrow one that follows it.
        VolumeCase{"WideAsk", unrar::UCM_CHANGEVOLUMEW, unrar::RAR_VOL_ASK, true, "x",
                   "set.part2.rar", 0, "set.part2.rar", 0},
        VolumeCase{"ProcessData", unrar::UCM_PROCESSDATA, 13, true, "x", "data", 0, "data", 0},
        VolumeCase{"Unknown", 99, 0, true, "x", "data", 0, "data", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct PasswordCase {
  const char* name;
  std::optional<std::string> supplied;  // nullopt: no OnPassword attached
  LPARAM size;
  std::string bufferAfter;  // the buffer's first `size + 2` bytes, 'X' where untouched
};
void PrintTo(const PasswordCase& c, std::ostream* out) { *out << c.name; }

class PasswordCallbackTest : public CallbackTest,
                             public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordCallbackTest, CopiesAtMostSizeMinusOneCharactersAndReports) {
  const PasswordCase& c = GetParam();
  events_.AttachTo(extractor_);
  if (c.supplied) {
    extractor_.OnPassword = [&](TUnRarArchive&, std::string& password) {
      EXPECT_EQ(password, "");
      password = *c.supplied;
    };
  }
  char buffer[32];
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(
      extractor_.HandleCallback(unrar::UCM_NEEDPASSWORD, reinterpret_cast<LPARAM>(buffer), c.size),
      0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.size) + 2), c.bufferAfter);
  std::vector<std::string> expectedEvents;
  if (!c.supplied) expectedEvents.push_back("error 0 Pas de mot de passe!");
  expectedEvents.push_back(expected::kPasswordUsedStatus);
  EXPECT_EQ(events_.lines, expectedEvents);
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordCallbackTest,
    ::testing::Values(PasswordCase{"NoHook", std::nullopt, 8, "\0XXXXXXXXX"s},
                      PasswordCase{"Short", "abc", 8, "abc\0XXXXXX"s},
                      PasswordCase{"FillsBuffer", "0123456", 8, "0123456\0XX"s},
                      PasswordCase{"SizeLong", "01234567", 8, "0123456\0XX"s},
                      PasswordCase{"Longer", "0123456789abc", 8, "0123456\0XX"s},
                      PasswordCase{"OneByteBuffer", "abc", 1, "\0XX"s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallbackTest, WidePasswordQuestionIsLeftToTheNarrowOne) {
  events_.AttachTo(extractor_);
  int hookCalls = 0;
  extractor_.OnPassword = [&](TUnRarArchive&, std::string&) { ++hookCalls; };
  wchar_t buffer[16] = {};
  EXPECT_EQ(
      extractor_.HandleCallback(unrar::UCM_NEEDPASSWORDW, reinterpret_cast<LPARAM>(buffer), 16), 0);
  EXPECT_EQ(hookCalls, 0);
  EXPECT_TRUE(events_.lines.empty());
}

}  // namespace

namespace {

// Each block of unpacked data reaches OnProcessData; the answer stays "go on".
TEST_F(CallbackTest, ProcessedDataReachesItsHook) {
  int calls = 0;
  extractor_.OnProcessData = [&](TUnRarArchive& sender) {
    EXPECT_EQ(&sender, &extractor_);
    ++calls;
  };
  char data[4] = "abc";
  EXPECT_EQ(extractor_.HandleCallback(unrar::UCM_PROCESSDATA, reinterpret_cast<LPARAM>(data), 3),
            0);
  EXPECT_EQ(extractor_.HandleCallback(unrar::UCM_PROCESSDATA, reinterpret_cast<LPARAM>(data), 3),
            0);
  EXPECT_EQ(calls, 2);
}

}  // namespace
