// The list box's lines and the objects they own.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "ui/widgets.h"

namespace ui {

TListBox::~TListBox() = default;

TListBox::LineData& TListBox::At(int index) {
  if (index < 0 || index >= Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return lines_[static_cast<std::size_t>(index)];
}

const TListBox::LineData& TListBox::At(int index) const {
  return const_cast<TListBox*>(this)->At(index);
}

const std::string& TListBox::Line(int index) const { return At(index).text; }

void TListBox::SetLine(int index, std::string text) {
  LineData& line = At(index);
  if (line.text == text) return;
  // A list holds its lines for the program's life, up to hundreds of thousands of them: a new
  // text goes into the room the line has when it fits (a caller may have made room for it), and
  // otherwise into room of its own size, not into what the text it came from had grown to (a
  // line and its mark joined by `+` hold half as much again).
  if (text.size() <= line.text.capacity()) {
    line.text.assign(text);
  } else {
    text.shrink_to_fit();
    line.text = std::move(text);
  }
  if (changedLines_.empty() || changedLines_.back() != index) changedLines_.push_back(index);
  Changed();
}

void TListBox::AddObject(std::string text, std::unique_ptr<TLineObject> object) {
  lines_.push_back(LineData{std::move(text), std::move(object)});
  Changed();
}

void TListBox::Reserve(int count) {
  if (count > 0) lines_.reserve(static_cast<std::size_t>(count));
}

void TListBox::Clear() {
  lines_.clear();
  changedLines_.clear();
  itemIndex_ = -1;
  Changed();
}

TLineObject* TListBox::Object(int index) const { return At(index).object.get(); }

void TListBox::SetObject(int index, std::unique_ptr<TLineObject> object) {
  At(index).object = std::move(object);
}

void TListBox::ReleaseObject(int index) { At(index).object.reset(); }

void TListBox::SetItemIndex(int index) {
  if (index < 0 || index >= Count()) index = -1;
  itemIndex_ = index;
  // Reported even when the index stays, so that the backend scrolls the line into view again.
  Changed();
}

void TListBox::SetItemHeight(int height) {
  if (height < 1 || height == itemHeight_) return;
  itemHeight_ = height;
  Changed();
}

int ScrollSelectionIntoView(int top, int selected, int rows, int count) {
  if (selected < 0) return top;
  rows = std::max(1, rows);
  top = std::clamp(top, 0, std::max(0, count - 1));
  if (selected < top) return selected;
  if (selected >= top + rows) return selected - rows + 1;
  return top;
}

}  // namespace ui
