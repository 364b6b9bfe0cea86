// The window as it is made: the order of its controls, whose font each follows, and a layout in
// which every control lies in the client area, no two overlap and every text a label shows fits
// beside its neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "app/texts.h"
#include "app/transfer_speed.h"
#include "game_folder.h"
#include "util/lines.h"

namespace {

using test_support::GameFolderTest;

class WindowLayoutTest : public GameFolderTest {};

struct Box {
  int left, top, right, bottom;
  bool Overlaps(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

Box BoundsOf(const ui::TControl& control) {
  return {control.Left(), control.Top(), control.Left() + control.Width(),
          control.Top() + control.Height()};
}

// The window's face at 12 pixels draws each GBK byte 6 pixels wide (a double-byte character
// 12) and each line 12 pixels high. A label grows to the right and down from its corner.
Box TextBox(const ui::TLabel& label, const std::string& caption) {
  const int charHeight = -label.Font().Height;
  int width = 0, lines = 0;
  for (const std::string_view line : util::SplitLines(caption)) {
    width = std::max(width, static_cast<int>(line.size()) * charHeight / 2);
    ++lines;
  }
  return {label.Left(), label.Top(), label.Left() + width, label.Top() + lines * charHeight};
}

Box Union(const Box& a, const Box& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

TEST_F(WindowLayoutTest, ControlOrderAndFonts) {
  TForm1& form = StartWindow();
  // Creation order: the controls, then the timer; only Label1 has a font of its own.
  const std::vector<const ui::TObject*> order = {form.Gauge1,
                                                 form.Label1,
                                                 form.Gauge2,
                                                 form.Label2,
                                                 form.Label3,
                                                 form.LabelTotal,
                                                 form.ListBox_ServerList,
                                                 form.TimerUpFile};
  ASSERT_EQ(form.Components().size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(form.Components()[i].get(), order[i]) << i;
    if (const auto* control = dynamic_cast<const ui::TControl*>(order[i])) {
      EXPECT_EQ(control->ParentFont(), control != form.Label1) << i;
    }
  }
  // The status line's own font keeps the window's face and size; its colour sets it apart.
  EXPECT_EQ(form.Label1->Font().Name, form.Font().Name);
  EXPECT_EQ(form.Label1->Font().Height, form.Font().Height);
  EXPECT_NE(form.Label1->Font().Color, form.Font().Color);
  EXPECT_GE(form.ListBox_ServerList->ItemHeight(), -form.Font().Height) << "lines fit the font";
  EXPECT_EQ(form.ListBox_ServerList->Count(), 0);
  EXPECT_FALSE(form.TimerUpFile->Enabled()) << "no list: the timer stays off";
}

TEST_F(WindowLayoutTest, ControlsAndTheirTextsFitTheClientAreaWithoutOverlapping) {
  TForm1& form = StartWindow();
  // The frame fits an 800 x 600 screen; the client area is the frame less a 4-pixel border on
  // every side and a 19-pixel title bar.
  EXPECT_GE(form.Left(), 0);
  EXPECT_GE(form.Top(), 0);
  EXPECT_LE(form.Left() + form.Width(), 800);
  EXPECT_LE(form.Top() + form.Height(), 600);
  const Box client{0, 0, form.Width() - 8, form.Height() - 8 - 19};

  // Every text each label shows in a run, the widest speeds included.
  const std::vector<std::pair<const ui::TLabel*, std::vector<std::string>>> shown = {
      {form.Label1, {form.Label1->Caption(), texts::kDownloading, texts::kUnpacking}},
      {form.Label2, {texts::kAllFiles}},
      {form.Label3, {texts::kCurrentFile}},
      {form.LabelTotal,
       {form.LabelTotal->Caption(), SpeedText(999), SpeedText(999999), SpeedText(2147483647)}},
  };

  struct Placed {
    const char* name;
    Box box;
  };
  std::vector<Placed> placed = {
      {"Gauge1", BoundsOf(*form.Gauge1)},
      {"Gauge2", BoundsOf(*form.Gauge2)},
      {"ListBox_ServerList", BoundsOf(*form.ListBox_ServerList)},
  };
  const char* const labelNames[] = {"Label1", "Label2", "Label3", "LabelTotal"};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const ui::TLabel& label = *shown[i].first;
    Box box = BoundsOf(label);
    for (const std::string& text : shown[i].second) box = Union(box, TextBox(label, text));
    placed.push_back({labelNames[i], box});
  }

  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Box& box = placed[i].box;
    SCOPED_TRACE(placed[i].name);
    EXPECT_GE(box.left, client.left);
    EXPECT_GE(box.top, client.top);
    EXPECT_LE(box.right, client.right);
    EXPECT_LE(box.bottom, client.bottom);
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      EXPECT_FALSE(box.Overlaps(placed[j].box)) << "overlaps " << placed[j].name;
    }
  }
}

}  // namespace
