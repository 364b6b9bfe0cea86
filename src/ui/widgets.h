// The window toolkit's widget model: the state and behaviour of the window and its controls,
// independent of how a backend (Win32, FLTK, headless) shows them. Every text is GBK; backends
// convert it when they draw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class TForm;
class Driver;

// Colours as Windows COLORREF values (0x00BBGGRR); system colours carry the 0xFF000000 flag.
using TColor = std::uint32_t;
constexpr TColor clNavy = 0x00800000;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clBtnFace = 0xFF00000F;

constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int GB2312_CHARSET = 134;

struct TFont {
  std::string Name = "MS Sans Serif";  // GBK
  int Height = -11;                    // negative: character height in pixels
  int Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;
};

// Raised by a control that refuses a value (a gauge maximum below its minimum).
class EInvalidOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Root of everything that can be the sender of an event.
class TObject {
 public:
  virtual ~TObject() = default;
};

// A backend's native counterpart of a form or control (its window, its widget, what it keeps
// for it). The model owns it: it is destroyed once the backend has destroyed the window, or
// with the form or control itself.
class NativePeer {
 public:
  virtual ~NativePeer() = default;
};

// What a list-box line may carry; the line owns it until it is released.
class TLineObject {
 public:
  virtual ~TLineObject() = default;
};

enum class ControlKind { Label, Gauge, ListBox };

class TControl : public TObject {
 public:
  explicit TControl(TForm& owner, ControlKind kind);
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  ControlKind Kind() const { return kind_; }
  TForm& Owner() const { return owner_; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);

  // The control's own font, or the form's when ParentFont is true (the default).
  const TFont& Font() const;
  void SetFont(const TFont& font);  // also clears ParentFont
  bool ParentFont() const { return parentFont_; }

  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint) { hint_ = std::move(hint); }  // never shown

  // The backend's native counterpart of this control; null before the window exists.
  template <class T>
  T* PeerAs() const {
    return static_cast<T*>(peer_.get());
  }
  void SetPeer(std::unique_ptr<NativePeer> peer) { peer_ = std::move(peer); }

 protected:
  void Changed();  // tells the backend to show the new state

 private:
  TForm& owner_;
  ControlKind kind_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TFont font_;
  bool parentFont_ = true;
  std::string hint_;
  std::unique_ptr<NativePeer> peer_;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TForm& owner) : TControl(owner, ControlKind::Label) {}
  const std::string& Caption() const { return caption_; }
  // A CR, an LF or a CR LF pair breaks the line (util/lines.h).
  void SetCaption(std::string caption);

 private:
  std::string caption_;
};

// A horizontal bar with its percentage as text.
class TGauge : public TControl {
 public:
  explicit TGauge(TForm& owner) : TControl(owner, ControlKind::Gauge) {}
  std::int32_t MinValue() const { return min_; }
  std::int32_t MaxValue() const { return max_; }
  std::int32_t Progress() const { return progress_; }
  // Raises EInvalidOperation for a value below MinValue and then changes nothing; lowers
  // Progress to a smaller maximum.
  void SetMaxValue(std::int32_t value);
  // Raises EInvalidOperation for a value above MaxValue and then changes nothing; raises
  // Progress to a larger minimum.
  void SetMinValue(std::int32_t value);
  void SetProgress(std::int32_t value);  // clamped into MinValue..MaxValue
  // (Progress - MinValue) * 100 / (MaxValue - MinValue), truncated; 0 for an empty range.
  int PercentDone() const;

 private:
  std::int32_t min_ = 0, max_ = 100, progress_ = 0;
};

class TListBox : public TControl {
 public:
  explicit TListBox(TForm& owner) : TControl(owner, ControlKind::ListBox) {}
  ~TListBox() override;

  int Count() const { return static_cast<int>(lines_.size()); }
  // The index-taking calls below throw std::out_of_range for an index outside 0..Count-1.
  const std::string& Line(int index) const;
  // Replaces the text of a line; the line keeps its object and its place.
  void SetLine(int index, std::string text);
  // Appends a line that owns `object` (which may be null).
  void AddObject(std::string text, std::unique_ptr<TLineObject> object);
  // Makes room for `count` lines at once, for a caller that knows how many it will add: the
  // lines then take that room and no more, and are never moved while they are added.
  void Reserve(int count);
  TLineObject* Object(int index) const;  // null when released or never given
  // Gives a line another object (which may be null); the one it had is destroyed.
  void SetObject(int index, std::unique_ptr<TLineObject> object);
  void ReleaseObject(int index);  // destroys the line's object; the line stays
  // Removes every line with its object, and the selection.
  void Clear();

  int ItemIndex() const { return itemIndex_; }  // -1: nothing selected
  // Selects a line (out of range selects nothing); the backend scrolls it into view.
  void SetItemIndex(int index);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);  // a height below 1 is ignored
  // The first line shown; the backend reports it, the headless one keeps it in view itself
  // (ScrollSelectionIntoView).
  int TopIndex() const { return topIndex_; }
  void SetTopIndex(int index) { topIndex_ = index; }

  // For the backend, so that each change costs the same however long the list is: the lines
  // whose text changed since it last asked, in the order of the changes. Lines added since are
  // not listed; they are the ones past what the backend shows.
  std::vector<int> TakeChangedLines() { return std::exchange(changedLines_, {}); }

 private:
  struct LineData {
    std::string text;
    std::unique_ptr<TLineObject> object;
  };
  LineData& At(int index);
  const LineData& At(int index) const;

  std::vector<LineData> lines_;
  std::vector<int> changedLines_;
  int itemIndex_ = -1;
  int itemHeight_ = 13;
  int topIndex_ = 0;
};

// The first line to show so that line `selected` of `count` is in view in a box that shows
// `rows` lines (at least one), scrolled no further than needed from the first line `top`, as a
// native list box does. Without a selection (`selected` below 0) the view stays at `top`.
int ScrollSelectionIntoView(int top, int selected, int rows, int count);

class TTimer : public TObject {
 public:
  explicit TTimer(TForm& owner);
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  TForm& Owner() const { return owner_; }

  // A timer ticks every Interval milliseconds while it is enabled; an interval of 0 never
  // ticks. Changing either value starts counting the interval afresh from now.
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned milliseconds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Whether the timer ticks at all: the one test a backend makes before it counts.
  bool Runs() const { return enabled_ && interval_ > 0; }

  std::function<void(TObject* sender)> OnTimer;

  // Called by the backend when the interval has passed. OnTimer runs through
  // TApplication::Dispatch, so its exceptions go to the application's handler. A tick that
  // comes while the previous one is still running (its handler pumped messages) is dropped.
  void Tick();
  bool Ticking() const { return ticking_; }

 private:
  void Changed();
  TForm& owner_;
  unsigned interval_ = 1000;
  bool enabled_ = true;
  bool ticking_ = false;
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm : public TObject {
 public:
  TForm();
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }    // outer frame
  int Height() const { return height_; }  // outer frame
  void SetBounds(int left, int top, int width, int height);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);  // also the font of every control with ParentFont

  // Creates a control or timer owned by the form; the form keeps them in creation order.
  template <class T>
  T* Make() {
    auto owned = std::make_unique<T>(*this);
    T* raw = owned.get();
    components_.push_back(std::move(owned));
    return raw;
  }
  const std::vector<std::unique_ptr<TObject>>& Components() const { return components_; }

  std::function<void(TObject* sender)> OnCreate;
  std::function<void(TObject* sender, TCloseAction& action)> OnClose;

  // Runs OnClose with the action caHide; unless the handler set caNone, hides the form and,
  // when this is the application's main form, ends the application. An exception from OnClose
  // passes out, and the form then stays open and the application goes on.
  void Close();
  void Show();
  void Hide();
  bool Visible() const { return visible_; }

  // The backend's native counterpart of this form; null before the window exists.
  template <class T>
  T* PeerAs() const {
    return static_cast<T*>(peer_.get());
  }
  void SetPeer(std::unique_ptr<NativePeer> peer) { peer_ = std::move(peer); }

  // The backend that holds this form's window, from its creation (TApplication::CreateForm)
  // to the form's end; null before. Controls and timers tell it about their changes.
  Driver* WindowDriver() const { return driver_; }
  // Called once the backend has created the window: from now on every change is reported, and
  // the backend is shown each control's whole state and starts the enabled timers.
  void AttachWindow(Driver* driver);

 private:
  void Changed();

  std::string caption_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TColor color_ = clBtnFace;
  TFont font_;
  std::vector<std::unique_ptr<TObject>> components_;
  bool visible_ = false;
  std::unique_ptr<NativePeer> peer_;
  Driver* driver_ = nullptr;
};

}  // namespace ui
