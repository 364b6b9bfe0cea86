// Shows a window laid out like the updater's through the FLTK backend: Chinese captions, both
// gauges, the speed text on two lines and a list with its last line selected. With
// --close-after-ms N, after N ms a timer moves the current-file gauge step by step, pumping
// messages in between as a transfer does, and then closes the window the way the window
// manager's close box does; the program exits 0 when that close ended it. Without the flag it
// stays until its close box is clicked.
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/application.h"
#include "ui/driver.h"

namespace {

ui::TFont SongTi(int charset, ui::TColor color) {
  ui::TFont font;
  font.Name = "\xCB\xCE\xCC\xE5";  // 宋体
  font.Height = -12;
  font.Charset = charset;
  font.Color = color;
  return font;
}

class DemoForm : public ui::TForm {
 public:
  DemoForm() {
    SetCaption("\xD3\xCE\xCF\xB7\xB8\xFC\xD0\xC2");  // 游戏更新
    SetBounds(387, 332, 405, 226);
    SetColor(ui::clBtnFace);
    SetFont(SongTi(ui::GB2312_CHARSET, ui::clWindowText));

    auto* gauge1 = Make<ui::TGauge>();
    gauge1->SetBounds(59, 112, 242, 17);
    gauge1->SetProgress(50);
    auto* label1 = Label(8, 160, 36, 12, "\xCF\xC2\xD4\xD8\xCE\xC4\xBC\xFE...");  // 下载文件...
    label1->SetFont(SongTi(ui::ANSI_CHARSET, ui::clNavy));
    gauge2_ = Make<ui::TGauge>();
    gauge2_->SetBounds(59, 136, 242, 17);
    gauge2_->SetMaxValue(3);
    gauge2_->SetProgress(2);
    Label(8, 115, 48, 12, "\xC8\xAB\xB2\xBF\xCE\xC4\xBC\xFE");  // 全部文件
    Label(8, 139, 48, 12, "\xB5\xB1\xC7\xB0\xCE\xC4\xBC\xFE");  // 当前文件
    // 当前速度: CR 131.07 Kb 每秒
    Label(304, 112, 60, 12, "\xB5\xB1\xC7\xB0\xCB\xD9\xB6\xC8: \r131.07 Kb \xC3\xBF\xC3\xEB");
    auto* list = Make<ui::TListBox>();
    list->SetBounds(8, 8, 380, 97);
    list->SetItemHeight(12);
    for (int i = 0; i < 10; ++i) {
      // 地图.rar(N) and a done mark 完成.. on all but the last line
      std::string line = "\xB5\xD8\xCD\xBC" + std::to_string(i) + ".rar(" + std::to_string(i) + ")";
      if (i < 9) line += "\xCD\xEA\xB3\xC9..";
      list->AddObject(line, nullptr);
    }
    list->SetItemIndex(9);

    CloseTimer = Make<ui::TTimer>();
    CloseTimer->SetEnabled(false);
    CloseTimer->OnTimer = [this](ui::TObject*) { FinishAndClose(); };
    OnClose = [this](ui::TObject*, ui::TCloseAction&) { ++Closes; };
  }

  ui::TTimer* CloseTimer;
  int Closes = 0;

 private:
  void FinishAndClose() {
    for (int done = 0; done <= 3; ++done) {
      gauge2_->SetProgress(done);
      ui::Application->ProcessMessages();
    }
    // What the window system sends for a click on the close box.
    Fl_Window* window = Fl::first_window();
    if (window == nullptr || !window->shown()) {
      std::fprintf(stderr, "the window is not on the display\n");
      ui::Application->Terminate();
      return;
    }
    Fl::handle(FL_CLOSE, window);
    if (!ui::Application->Terminated()) ui::Application->Terminate();  // reported by main
  }

  ui::TGauge* gauge2_;

  ui::TLabel* Label(int left, int top, int width, int height, const char* caption) {
    auto* label = Make<ui::TLabel>();
    label->SetBounds(left, top, width, height);
    label->SetCaption(caption);
    return label;
  }
};

}  // namespace

int main(int argc, char** argv) {
  unsigned closeAfterMs = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--close-after-ms") == 0 && i + 1 < argc) {
      closeAfterMs = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      std::fprintf(stderr, "usage: %s [--close-after-ms N]\n", argv[0]);
      return 2;
    }
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fprintf(stderr, "no X display: skipped\n");
    return 77;
  }

  ui::TApplication application(ui::CreatePlatformDriver());
  application.Initialize();
  DemoForm* form = nullptr;
  application.CreateForm(form);
  if (closeAfterMs > 0) {
    form->CloseTimer->SetInterval(closeAfterMs);
    form->CloseTimer->SetEnabled(true);
  }
  application.Run();
  if (closeAfterMs > 0 && form->Closes != 1) {
    std::fprintf(stderr, "the close box did not close the form\n");
    return 1;
  }
  return 0;
}
