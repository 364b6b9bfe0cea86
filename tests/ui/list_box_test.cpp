// List lines own their objects until released; the selection stays in view.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "headless_app.h"
#include "ui/widgets.h"

namespace {

using ui::TListBox;

// Counts its own destruction, so a test sees when a line lets go of it. The count is shared:
// objects still held when a test ends die with the form, after the test's own variables.
struct TrackedObject : ui::TLineObject {
  explicit TrackedObject(std::shared_ptr<int> destroyed) : destroyed(std::move(destroyed)) {}
  ~TrackedObject() override { ++*destroyed; }
  std::shared_ptr<int> destroyed;
};

class ListBoxTest : public test_support::HeadlessAppTest {
 protected:
  ListBoxTest() : form_(Create()), list_(*form_.Make<TListBox>()) {
    list_.SetBounds(8, 8, 380, 97);  // 93 pixels inside the border: 7 lines of 12
    list_.SetItemHeight(12);
  }

  void AddLines(int n) {
    for (int i = 0; i < n; ++i) list_.AddObject("line" + std::to_string(i), nullptr);
  }

  ui::TForm& form_;
  TListBox& list_;
};

TEST_F(ListBoxTest, LinesKeepTheirObjectsUntilReleased) {
  auto destroyed = std::make_shared<int>(0);
  auto first = std::make_unique<TrackedObject>(destroyed);
  ui::TLineObject* firstRaw = first.get();
  list_.AddObject("map.rar(7)", std::move(first));
  list_.AddObject("b.dat(8)", std::make_unique<TrackedObject>(destroyed));
  list_.AddObject("none", nullptr);

  list_.SetLine(0, list_.Line(0) + "\xCD\xEA\xB3\xC9..");
  EXPECT_EQ(list_.Line(0), "map.rar(7)\xCD\xEA\xB3\xC9..");
  EXPECT_EQ(list_.Object(0), firstRaw) << "a new text keeps the line's object";
  EXPECT_EQ(list_.Line(1), "b.dat(8)") << "and the other lines in their places";
  EXPECT_EQ(list_.Object(2), nullptr);
  EXPECT_EQ(*destroyed, 0);

  list_.ReleaseObject(0);
  EXPECT_EQ(*destroyed, 1);
  EXPECT_EQ(list_.Object(0), nullptr);
  EXPECT_EQ(list_.Count(), 3) << "the line stays";
  list_.ReleaseObject(0);  // already released: nothing more happens
  list_.ReleaseObject(2);
  EXPECT_EQ(*destroyed, 1);
}

// A new text goes into the room a line was made with when it fits, and into room of its own
// when it does not: either way the line reads as the text it was given, longer or shorter.
TEST_F(ListBoxTest, ANewTextReadsWhateverRoomTheLineHad) {
  std::string roomy(40, '\0');
  roomy.assign("map.rar(7)");
  list_.AddObject(std::move(roomy), nullptr);
  list_.AddObject("b(8)", nullptr);  // within the room a short text holds in place
  const std::string longer = std::string(60, 'x') + "(9)";
  const struct {
    int line;
    std::string text;
  } steps[] = {{0, "map.rar(7)\xCD\xEA\xB3\xC9.."},
               {0, "m"},
               {0, longer},
               {0, "map.rar(7)"},
               {1, longer},
               {1, "b(8)"}};
  for (const auto& step : steps) {
    list_.SetLine(step.line, step.text);
    EXPECT_EQ(list_.Line(step.line), step.text) << step.line << " " << step.text;
  }
  EXPECT_EQ(list_.Line(0), "map.rar(7)");
}

TEST_F(ListBoxTest, ObjectsStillHeldEndWithTheForm) {
  auto destroyed = std::make_shared<int>(0);
  {
    ui::TForm standalone;
    standalone.Make<TListBox>()->AddObject("a", std::make_unique<TrackedObject>(destroyed));
  }
  EXPECT_EQ(*destroyed, 1);
}

TEST_F(ListBoxTest, IndexesOutsideTheLinesThrow) {
  AddLines(2);
  EXPECT_THROW(list_.Line(2), std::out_of_range);
  EXPECT_THROW(list_.Line(-1), std::out_of_range);
  EXPECT_THROW(list_.SetLine(2, "x"), std::out_of_range);
  EXPECT_THROW(list_.Object(5), std::out_of_range);
  EXPECT_THROW(list_.ReleaseObject(-1), std::out_of_range);
}

TEST_F(ListBoxTest, SelectionScrollsAsLittleAsNeeded) {
  AddLines(20);
  struct Step {
    int select, expectedIndex, expectedTop;
  };
  // Seven lines fit; each step starts from the view the previous one left.
  const Step steps[] = {
      {0, 0, 0},    {6, 6, 0},     // still in view
      {7, 7, 1},                   // one below: scrolls by one
      {15, 15, 9},  {10, 10, 9},   // back inside the view: no scroll
      {3, 3, 3},                   // above: becomes the first line
      {19, 19, 13},                // the last line at the bottom
      {20, -1, 13}, {-2, -1, 13},  // outside the lines: nothing selected, view kept
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.select);
    list_.SetItemIndex(step.select);
    EXPECT_EQ(list_.ItemIndex(), step.expectedIndex);
    EXPECT_EQ(list_.TopIndex(), step.expectedTop);
  }
}

// The rule every backend scrolls by, at the edges a backend can report.
TEST(ScrollSelectionIntoView, EdgesOfTheView) {
  struct Case {
    int top, selected, rows, count, expectedTop;
  };
  const Case cases[] = {
      {0, 3, 0, 5, 3},                    // a box too low for one line still shows the selected one
      {4, 1, 0, 5, 1},  {9, 2, 3, 5, 2},  // a view beyond the last line comes back to the selection
      {-3, 1, 3, 5, 0},                   // a view before the first line starts at it
      {2, -1, 3, 5, 2},                   // no selection: the view stays
      {1, 4, 3, 5, 2},                    // the last line at the bottom
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::ScrollSelectionIntoView(c.top, c.selected, c.rows, c.count), c.expectedTop)
        << c.top << " " << c.selected << " " << c.rows << " " << c.count;
  }
}

TEST_F(ListBoxTest, SelectingInAnEmptyListSelectsNothing) {
  list_.SetItemIndex(0);
  EXPECT_EQ(list_.ItemIndex(), -1);
  EXPECT_EQ(list_.TopIndex(), 0);
}

}  // namespace
