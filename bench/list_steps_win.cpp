// The cost of one step of the window's list box, for a short and a long list, through the
// Win32 backend as the updater drives it: marking a line near the top, selecting it, selecting
// the line below the last in view (which scrolls the list by a line, as the update run does
// past the first page) and appending a line, each followed by the list box's repaint. Prints
// the microseconds per step for each length (the change sent to the control + the repaint) and
// the long list's cost over the short one's; a backend whose steps do not grow with the list
// gives a ratio near 1.
// Usage: list_steps [short-length long-length [steps]]   (1000 100000 200); bench/list-steps
// builds it and runs it under Wine.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "os/windows_win.h"
#include "ui/application.h"
#include "ui/win32/win32_driver.h"
#include "ui/win32/win32_list_box.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kDone = "\xCD\xEA\xB3\xC9..";  // 完成..

class ListForm : public ui::TForm {
 public:
  ListForm() {
    SetCaption("list steps");
    SetBounds(387, 332, 405, 226);
    SetColor(ui::clBtnFace);
    ui::TFont font;
    font.Name = "\xCB\xCE\xCC\xE5";  // 宋体
    font.Height = -12;
    font.Charset = ui::GB2312_CHARSET;
    SetFont(font);
    List = Make<ui::TListBox>();
    List->SetBounds(8, 8, 380, 97);
    List->SetItemHeight(12);
  }
  ui::TListBox* List;
};

// Microseconds per step: the change sent to the control, and the repaint that follows it.
struct Cost {
  double change = 0;
  double paint = 0;
};

struct StepCosts {
  Cost mark;
  Cost select;
  Cost scroll;
  Cost append;
};

// Runs `step(k)` `steps` times, each followed by the list box's repaint.
template <class Step>
Cost PerStep(HWND list, int steps, Step step) {
  Clock::duration change{};
  Clock::duration paint{};
  for (int k = 0; k < steps; ++k) {
    const auto start = Clock::now();
    step(k);
    const auto changed = Clock::now();
    UpdateWindow(list);
    change += changed - start;
    paint += Clock::now() - changed;
  }
  using Micro = std::chrono::duration<double, std::micro>;
  return {Micro(change).count() / steps, Micro(paint).count() / steps};
}

StepCosts Measure(int lines, int steps) {
  ui::TApplication app(std::make_unique<ui::win32::Win32Driver>());
  app.Initialize();
  ListForm* form = nullptr;
  app.CreateForm(form);
  for (int i = 0; i < lines; ++i)
    form->List->AddObject("file" + std::to_string(i) + ".dat", nullptr);
  form->Show();
  HWND window = FindWindowW(L"UpdaterFormWindow", L"list steps");
  HWND list = FindWindowExW(window, nullptr, L"LISTBOX", nullptr);
  if (list == nullptr) {
    std::fprintf(stderr, "no list box\n");
    std::exit(1);
  }
  UpdateWindow(window);

  StepCosts costs;
  // Lines near the top: where a list kept in one array moves every line after the one changed.
  costs.mark = PerStep(list, steps, [&](int k) {
    const int index = 5 + k % 5;
    form->List->SetLine(index, form->List->Line(index) + kDone);
  });
  // The control takes the selection at the next pump; here it is sent at once.
  costs.select = PerStep(list, steps, [&](int k) {
    form->List->SetItemIndex(5 + k % 5);
    ui::win32::ApplyPendingSelections();
  });
  // As the update run does past the first page: each line selected is the one below the last
  // in view, so the list scrolls by a line.
  costs.scroll = PerStep(list, steps, [&](int k) {
    form->List->SetItemIndex(20 + k);
    ui::win32::ApplyPendingSelections();
  });
  costs.append = PerStep(list, steps, [&](int k) {
    form->List->AddObject("late" + std::to_string(k) + ".dat", nullptr);
  });
  form->Close();
  return costs;
}

}  // namespace

int main(int argc, char** argv) {
  const int shortLength = argc > 2 ? std::atoi(argv[1]) : 1000;
  const int longLength = argc > 2 ? std::atoi(argv[2]) : 100000;
  const int steps = argc > 3 ? std::atoi(argv[3]) : 200;
  Measure(shortLength, steps);  // uncounted: the first window pays for loading the fonts
  const StepCosts shortCosts = Measure(shortLength, steps);
  const StepCosts longCosts = Measure(longLength, steps);
  const auto row = [&](const char* name, Cost a, Cost b) {
    std::printf("%-7s %6d lines %8.1f + %8.1f us, %6d lines %8.1f + %8.1f us, ratio %.2f\n", name,
                shortLength, a.change, a.paint, longLength, b.change, b.paint,
                (b.change + b.paint) / (a.change + a.paint));
  };
  row("mark", shortCosts.mark, longCosts.mark);
  row("select", shortCosts.select, longCosts.select);
  row("scroll", shortCosts.scroll, longCosts.scroll);
  row("append", shortCosts.append, longCosts.append);
  return 0;
}
