// The version the version file records, over the outcomes of a run's lines.
#include "app/version_reached.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(VersionReached, CountsAVersionOnlyWhenEveryLineUpToItIsDone) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    std::vector<std::int32_t> versions;
    // Per line, in order: d done, f failed, l a list line that failed; the lines past the end
    // of the string are not reached (the player closed the window, or the run stopped).
    std::string outcomes;
    std::int32_t version;
  };
  const Case cases[] = {
      {"every line done: the last line's", {5, 9, 3}, "ddd", 3},
      {"one file of a batch failed: the batch below it", {1, 1, 2, 2, 3}, "dddfd", 1},
      {"the last line failed", {1, 2, 3}, "ddf", 2},
      {"the first line failed", {1, 2, 3}, "fdd", 0},
      {"a failed line below later done ones", {3, 2, 4}, "fdd", 2},
      {"the list line failed: server down, every file current", {1, 1, 2, 3}, "lddd", 3},
      {"the list line failed, and a file of the last batch", {1, 2, 3, 3}, "lddf", 2},
      {"a failed list line as the last line", {1, 2, 9}, "ddl", 2},
      {"only a failed list line", {4}, "l", 0},
      {"closed in the middle of a batch", {1, 1, 2, 2}, "ddd", 1},
      {"closed before the first line", {1, 2}, "", 0},
      {"closed after a list line done", {1, 2}, "d", 1},
      {"no lines", {}, "", 0},
      {"a negative version done", {-4}, "d", -4},
      {"a negative version failed", {-4}, "f", 0},
      {"the extremes", {kMin, kMax}, "df", kMin},
      {"the highest version, done", {kMin, kMax}, "dd", kMax},
  };
  for (const Case& c : cases) {
    app::VersionReached reached;
    reached.Start(c.versions);
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      if (c.outcomes[i] == 'd') reached.Done(i);
      if (c.outcomes[i] == 'f') reached.Failed(i);
      if (c.outcomes[i] == 'l') reached.ListLineFailed(i);
    }
    EXPECT_EQ(reached.Version(), c.version) << c.what;
  }
}

TEST(VersionReached, StartsOverWithANewList) {
  app::VersionReached reached;
  reached.Start({1, 5, 6});
  reached.Done(0);
  reached.Failed(1);
  reached.Start({1, 7});
  EXPECT_EQ(reached.Version(), 0) << "nothing of the new list is done yet";
  reached.Done(0);
  reached.Done(1);
  EXPECT_EQ(reached.Version(), 7) << "the old list's failure is forgotten";
}

}  // namespace
