// The FLTK backend's own widgets against the model. The list box's browser draws its lines from
// the model; after every step of a run (lines added, lines marked out of order, selections up
// and down the list, the list cleared) the browser must still hold exactly the model's lines,
// its selection and the first line the model reports. Pumps are paced to the display, and the last
// state is painted. Needs an X display; without one the tests are skipped.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "ui/application.h"
#include "ui/driver.h"
#include "ui/fltk/fltk_widgets.h"
#include "ui/widgets.h"
#include "util/gbk.h"

namespace {

// The backend makes its widgets with the window, so the list exists before the form is created.
class ListForm : public ui::TForm {
 public:
  ListForm() {
    SetBounds(387, 332, 405, 226);
    List = Make<ui::TListBox>();
    List->SetBounds(8, 8, 380, 97);  // 7 lines of 12 inside the frame
    List->SetItemHeight(12);
    Bar = Make<ui::TGauge>();
    Bar->SetBounds(59, 112, 242, 17);
    Timer = Make<ui::TTimer>();
    Timer->SetEnabled(false);
  }
  ui::TListBox* List;
  ui::TGauge* Bar;
  ui::TTimer* Timer;
};

class FltkBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    app_ = std::make_unique<ui::TApplication>(ui::CreatePlatformDriver());
    app_->Initialize();
    app_->CreateForm(form_);
    list_ = form_->List;
    form_->Show();
  }

  // The list's widget: the one browser of the form's window.
  static ui::fltk::ListBoxWidget& Browser() {
    Fl_Window* window = Fl::first_window();
    for (int i = 0; window != nullptr && i < window->children(); ++i) {
      if (auto* browser = dynamic_cast<ui::fltk::ListBoxWidget*>(window->child(i))) return *browser;
    }
    throw std::logic_error("the window holds no list");
  }

  // The browser against the model, line by line.
  void ExpectShowsModel() const {
    ui::fltk::ListBoxWidget& browser = Browser();
    ASSERT_EQ(browser.ShownCount(), list_->Count());
    for (int i = 0; i < list_->Count(); ++i) {
      ASSERT_EQ(browser.ShownText(i), util::GbkToUtf8(list_->Line(i))) << "line " << i;
    }
    EXPECT_EQ(browser.SelectedIndex(), list_->ItemIndex());
    EXPECT_EQ(browser.position() / 12, list_->TopIndex());
  }

  std::unique_ptr<ui::TApplication> app_;
  ListForm* form_ = nullptr;
  ui::TListBox* list_ = nullptr;
};

TEST_F(FltkBackend, EveryStepShowsTheModelsLinesSelectionAndTop) {
  for (int i = 0; i < 40; ++i) list_->AddObject("file" + std::to_string(i) + ".rar(1)", nullptr);
  list_->SetItemIndex(0);
  ExpectShowsModel();

  const char* kDone = "\xCD\xEA\xB3\xC9..";  // 完成..
  struct Step {
    int line;         // the line marked and then selected
    int expectedTop;  // the first line shown afterwards: scrolled no further than needed
  };
  const Step steps[] = {{0, 0}, {6, 0}, {7, 1}, {20, 14}, {39, 33}, {35, 33}, {2, 2}, {39, 33}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    list_->SetLine(step.line, list_->Line(step.line) + kDone);
    list_->SetItemIndex(step.line);
    app_->ProcessMessages();
    ExpectShowsModel();
    EXPECT_EQ(list_->TopIndex(), step.expectedTop);
  }
  // Lines added after marks and a cleared selection.
  list_->AddObject("late.dat(2)", nullptr);
  list_->SetLine(40, "late.dat(2)\xCA\xA7\xB0\xDC..");  // 失败..
  list_->SetItemIndex(-1);
  ExpectShowsModel();
}

TEST_F(FltkBackend, APumpWithinAFrameWaitsAndTheNextPaintsTheLastState) {
  Fl_Window* window = Fl::first_window();
  ASSERT_NE(window, nullptr);
  window->wait_for_expose();
  const auto frame = ui::PumpPacer::kDisplayFrame;
  // A slow pump (a loaded machine, the sanitizers) is followed by a longer wait than a frame:
  // pump a frame apart until one runs and paints, for a second at most.
  const auto pumpUntilPainted = [&] {
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
         std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(frame);
      app_->ProcessMessages();
      if (window->damage() == 0) return;
    }
  };
  pumpUntilPainted();
  ASSERT_EQ(window->damage(), 0) << "a pump after a quiet frame paints";

  const auto start = std::chrono::steady_clock::now();
  app_->ProcessMessages();  // within the frame of the one before: returns at once
  for (int block = 1; block <= 100; ++block) {
    form_->Bar->SetProgress(block);  // the model takes every step
    app_->ProcessMessages();
  }
  if (std::chrono::steady_clock::now() - start < frame) {
    EXPECT_NE(window->damage(), 0) << "no paint within the frame";
  }
  EXPECT_EQ(form_->Bar->Progress(), 100);

  pumpUntilPainted();
  EXPECT_EQ(window->damage(), 0) << "a later pump paints what the skipped ones left";
}

// A list read while the window is hidden (the start reads the update list before the window is
// shown) reaches the browser whole when the window is shown, marks and selection included.
TEST_F(FltkBackend, LinesTakenWhileHiddenAreShownWithTheWindow) {
  list_->AddObject("before.dat(1)", nullptr);
  form_->Hide();
  for (int i = 0; i < 30; ++i) list_->AddObject("file" + std::to_string(i) + ".rar(1)", nullptr);
  list_->SetLine(0, "before.dat(1)\xCD\xEA\xB3\xC9..");  // 完成..
  list_->SetItemIndex(20);
  form_->Show();
  ExpectShowsModel();
  EXPECT_EQ(list_->TopIndex(), 14);
}

// A list replaced by another (the run going on with a renewed update list) shows none of the
// old texts, whether the new one is shorter, as long or longer.
TEST_F(FltkBackend, AClearedListShowsOnlyItsNewLines) {
  for (int i = 0; i < 10; ++i) list_->AddObject("old" + std::to_string(i) + "(1)", nullptr);
  list_->SetItemIndex(9);
  app_->ProcessMessages();
  for (const int count : {10, 4, 12}) {
    SCOPED_TRACE(count);
    list_->Clear();
    for (int i = 0; i < count; ++i) {
      list_->AddObject("new" + std::to_string(count) + "-" + std::to_string(i) + "(2)", nullptr);
    }
    list_->SetItemIndex(0);
    app_->ProcessMessages();
    ExpectShowsModel();
  }
}

// The update run is one timer tick; a close during an unpack hides the window at once and ends
// the application only once the unpack has returned, well after the hide's own events were
// handled. The message loop must still end then, with nothing left to wake FLTK's wait.
TEST_F(FltkBackend, TheLoopEndsWhenATickClosesAWindowItHidEarlier) {
  std::atomic<bool> ended{false};
  std::thread watchdog([&ended] {
    for (int i = 0; i < 500 && !ended; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended) {
      std::fprintf(stderr, "the message loop did not end after the close\n");
      std::_Exit(1);
    }
  });
  form_->Timer->SetInterval(20);
  form_->Timer->OnTimer = [this](ui::TObject*) {
    form_->Timer->SetEnabled(false);
    form_->Hide();
    // The rest of the work, pumped as an unpack is.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
      app_->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    form_->Close();
  };
  form_->Timer->SetEnabled(true);
  app_->Run();
  ended = true;
  watchdog.join();
  EXPECT_TRUE(app_->Terminated());
}

}  // namespace
