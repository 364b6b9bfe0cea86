#include "ui/fltk/fltk_driver.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/fl_ask.H>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "os/files.h"
#include "ui/application.h"
#include "ui/fltk/fltk_style.h"
#include "ui/fltk/fltk_widgets.h"
#include "util/cleanup.h"
#include "util/gbk.h"
#include "util/lines.h"

namespace ui::fltk {
namespace {

// What the backend keeps for a form: its window, which owns the controls' widgets.
struct WindowPeer final : NativePeer {
  std::unique_ptr<FormWindow> window;
};

// What the backend keeps for a control: its widget, owned by the form's window.
struct WidgetPeer final : NativePeer {
  explicit WidgetPeer(Fl_Widget* shown) : widget(shown) {}
  Fl_Widget* widget;
};

FormWindow* WindowOf(const TForm& form) {
  const auto* peer = form.PeerAs<WindowPeer>();
  return peer == nullptr ? nullptr : peer->window.get();
}

// The X class of the window is named after the program, as FLTK does for a window shown with
// the program's arguments.
const char* ProgramClass() {
  static const std::string name = [] {
    std::string path;
    try {
      path = util::GbkToUtf8(os::ExecutablePath());
    } catch (...) {
    }
    const auto slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return base.empty() ? std::string("updater") : base;
  }();
  return name.c_str();
}

Fl_Widget* MakeWidget(TControl& control) {
  const int x = control.Left(), y = control.Top(), w = control.Width(), h = control.Height();
  switch (control.Kind()) {
    case ControlKind::Label:
      return new LabelWidget(x, y, w, h);
    case ControlKind::Gauge:
      return new GaugeWidget(static_cast<TGauge&>(control), x, y, w, h);
    case ControlKind::ListBox:
      return new ListBoxWidget(static_cast<TListBox&>(control), x, y, w, h);
  }
  return nullptr;
}

void ApplyControl(TControl& control) {
  const auto* peer = control.PeerAs<WidgetPeer>();
  if (peer == nullptr || peer->widget == nullptr) return;
  Fl_Widget* widget = peer->widget;
  // A list read while its window is hidden reaches the browser when the window is shown, at
  // once, instead of line by line (ShowWindow).
  if (control.Kind() == ControlKind::ListBox && widget->window() != nullptr &&
      !widget->window()->shown()) {
    return;
  }
  if (widget->x() != control.Left() || widget->y() != control.Top() ||
      widget->w() != control.Width() || widget->h() != control.Height()) {
    widget->resize(control.Left(), control.Top(), control.Width(), control.Height());
  }
  const FlFont font = ToFlFont(control.Font());
  widget->labelfont(font.face);
  widget->labelsize(font.size);
  widget->labelcolor(font.color);
  switch (control.Kind()) {
    case ControlKind::Label: {
      auto& label = static_cast<TLabel&>(control);
      static_cast<LabelWidget*>(widget)->SetText(
          util::GbkToUtf8(util::WithLineBreaks(label.Caption(), "\n")));
      // The old caption may reach beyond the widget: repaint the whole client area.
      if (Fl_Window* window = widget->window()) window->redraw();
      break;
    }
    case ControlKind::Gauge:
      widget->redraw();
      break;
    case ControlKind::ListBox: {
      auto* list = static_cast<ListBoxWidget*>(widget);
      list->textfont(font.face);
      list->textsize(font.size);
      list->textcolor(font.color);
      list->Sync();
      break;
    }
  }
}

// The window's own settings: caption, colour, place and size.
void ApplyWindow(TForm& form) {
  FormWindow* window = WindowOf(form);
  window->copy_label(util::GbkToUtf8(form.Caption()).c_str());
  window->color(ToFlColor(form.Color()));
  // The window manager puts the frame's corner at the form's Left and Top.
  if (window->x() != form.Left() || window->y() != form.Top() || window->w() != ClientWidth(form) ||
      window->h() != ClientHeight(form)) {
    window->resize(form.Left(), form.Top(), ClientWidth(form), ClientHeight(form));
  }
  window->redraw();
}

// The window and every control, whose font may be the form's.
void ApplyForm(TForm& form) {
  ApplyWindow(form);
  for (const auto& component : form.Components()) {
    if (auto* control = dynamic_cast<TControl*>(component.get())) ApplyControl(*control);
  }
}

// FLTK's own dispatch, while PaintOnlyDispatch stands in for it.
Fl_Event_Dispatch DispatchBeforePaintOnly = nullptr;

// How soon a timer that fell due during PaintPending is tried again.
constexpr double kHeldTimerRetry = 0.02;

void OnTimeout(void* data) {
  auto* timer = static_cast<TTimer*>(data);
  if (DisplayDriver::PaintingOnly()) {
    Fl::add_timeout(kHeldTimerRetry, OnTimeout, data);
    return;
  }
  // Re-armed first: the handler may disable the timer, which removes this timeout again.
  Fl::repeat_timeout(timer->Interval() / 1000.0, OnTimeout, data);
  timer->Tick();
}

// FLTK's event dispatch during PaintPending: the close box is kept for later, input is
// dropped, and what only concerns the windows themselves (showing, hiding, the screen) goes on.
int PaintOnlyDispatch(int event, Fl_Window* window) {
  switch (event) {
    case FL_CLOSE:
      if (auto* form = dynamic_cast<FormWindow*>(window))
        DisplayDriver::CloseRequested(form->Form());
      return 1;
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOVE:
    case FL_ENTER:
    case FL_LEAVE:
    case FL_MOUSEWHEEL:
    case FL_KEYDOWN:
    case FL_KEYUP:
    case FL_SHORTCUT:
    case FL_FOCUS:
    case FL_UNFOCUS:
    case FL_PASTE:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
      return 1;
    default:
      return DispatchBeforePaintOnly ? DispatchBeforePaintOnly(event, window)
                                     : Fl::handle_(event, window);
  }
}

}  // namespace

void FltkDriver::CreateWindow(TForm& form) {
  auto* window =
      new FormWindow(form, form.Left(), form.Top(), ClientWidth(form), ClientHeight(form));
  window->xclass(ProgramClass());
  window->begin();
  for (const auto& component : form.Components()) {
    if (auto* control = dynamic_cast<TControl*>(component.get())) {
      control->SetPeer(std::make_unique<WidgetPeer>(MakeWidget(*control)));
    }
  }
  // Resizing the frame moves and stretches nothing, as with controls anchored to the top left:
  // FLTK keeps every widget above and left of the resizable box as it is.
  auto* anchor = new Fl_Box(window->w() - 1, window->h() - 1, 1, 1);
  window->resizable(anchor);
  window->end();
  auto peer = std::make_unique<WindowPeer>();
  peer->window.reset(window);
  form.SetPeer(std::move(peer));
  ApplyWindow(form);  // the form reports each control next
}

void FltkDriver::ShowWindow(TForm& form) {
  FormWindow* window = WindowOf(form);
  if (window == nullptr) return;
  window->show();
  // What the lists took while the window was hidden.
  for (const auto& component : form.Components()) {
    auto* control = dynamic_cast<TControl*>(component.get());
    if (control != nullptr && control->Kind() == ControlKind::ListBox) ApplyControl(*control);
  }
}

void FltkDriver::HideWindow(TForm& form) {
  if (FormWindow* window = WindowOf(form)) window->hide();
}

void FltkDriver::DestroyWindow(TForm& form) {
  auto* peer = form.PeerAs<WindowPeer>();
  if (peer == nullptr || peer->window == nullptr) return;
  ForgetCloseRequest(form);
  peer->window->hide();
  peer->window.reset();  // with its widgets
}

void FltkDriver::FormChanged(TForm& form) {
  if (WindowOf(form) != nullptr) ApplyForm(form);
}

void FltkDriver::ControlChanged(TControl& control) { ApplyControl(control); }

void FltkDriver::TimerChanged(TTimer& timer) {
  Fl::remove_timeout(OnTimeout, &timer);
  if (timer.Runs()) {
    Fl::add_timeout(timer.Interval() / 1000.0, OnTimeout, &timer);
  }
}

void FltkDriver::TimerDestroyed(TTimer& timer) { Fl::remove_timeout(OnTimeout, &timer); }

void FltkDriver::HandlePending(TApplication&) { Fl::check(); }

void FltkDriver::HandlePaintsOnly(TApplication&) {
  DispatchBeforePaintOnly = Fl::event_dispatch();
  Fl::event_dispatch(PaintOnlyDispatch);
  util::Cleanup restore = [] {
    Fl::event_dispatch(DispatchBeforePaintOnly);
    DispatchBeforePaintOnly = nullptr;
  };
  Fl::check();
}

// FLTK's wait runs the timers that are due and then waits for the next event or timer, for as
// long as it was given. The update run is one timer's handler: when the window was hidden in
// it well before it ended the application (a close during an unpack, whose moves are put back
// behind the hidden window), no event is left to wake that wait, and a wait without a bound
// would never return. Bounded, the loop sees the application's end a moment later.
constexpr double kLongestWait = 0.1;

void FltkDriver::WaitAndHandle(TApplication&) { Fl::wait(kLongestWait); }

void FltkDriver::ShowError(const std::string& message) {
  const std::string utf8 = util::GbkToUtf8(message);
  std::fprintf(stderr, "%s\n", utf8.c_str());
  fl_alert("%s", utf8.c_str());
}

}  // namespace ui::fltk
