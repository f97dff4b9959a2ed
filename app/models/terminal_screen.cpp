/*
 * Stores what the terminal shows and changes it cell by cell or, for full-width shifts, row by
 * row. Cell access on the screen goes through row(), which picks the alternate buffer or the part
 * of primary_ that begins at scrollback_; that index is the border between kept lines and screen
 * and has to move in step with the rows. keepTopRow turns the top screen row into history and
 * leaves the screen one row short until its caller, scrollRows or resize, evens that out.
 */
#include "models/terminal_screen.h"

#include <algorithm>
#include <cstdlib>

namespace terminal {
namespace {

// Shows nothing but the default background: a kept line's trailing run of these is dropped.
bool blank(const TerminalCell& cell) {
  return (cell.ch == 0 || cell.ch == U' ') && cell.defaultBackground && !cell.reverse && !cell.underline;
}

// A blank cell in the colours of this one.
TerminalCell blankLike(const TerminalCell& cell) {
  return {.defaultBackground = cell.defaultBackground, .foreground = cell.foreground, .background = cell.background};
}

}  // namespace

// Columns between the old end and this one take the fill, so they look as before: with 3 cells
// written, set(6) adds cells 3 to 6. The reference holds until the row's cells are next resized,
// and the column must not be negative.
TerminalCell& TerminalScreen::Row::set(int column) {
  const auto at = static_cast<size_t>(column);
  if (at >= cells.size()) cells.resize(at + 1, fill);
  return cells[at];
}

TerminalScreen::TerminalScreen(int rows, int columns, const TerminalCell& blank)
    : rows_(rows), columns_(columns), primary_(static_cast<size_t>(rows), blankRow(blank)),
      alternate_(static_cast<size_t>(rows), blankRow(blank)), keptFill_(blank) {}

TerminalScreen::Row& TerminalScreen::row(int index) {
  return alt_ ? alternate_[static_cast<size_t>(index)] : primary_[scrollback_ + static_cast<size_t>(index)];
}

const TerminalScreen::Row& TerminalScreen::row(int index) const {
  return alt_ ? alternate_[static_cast<size_t>(index)] : primary_[scrollback_ + static_cast<size_t>(index)];
}

TerminalCell TerminalScreen::cellAt(int line, int column) const {
  if (line < 0 || column < 0) return {};
  if (line < scrollbackLines()) return primary_[static_cast<size_t>(line)].at(column);
  const int screenRow = line - scrollbackLines();
  if (screenRow >= rows_ || column >= columns_) return {};
  return row(screenRow).at(column);
}

int TerminalScreen::lineLength(int line) const {
  if (line >= 0 && line < scrollbackLines()) return static_cast<int>(primary_[static_cast<size_t>(line)].cells.size());
  return columns_;
}

// A row erased to a coloured fill is still empty, while a written space is not.
bool TerminalScreen::rowEmpty(int index) const {
  const Row& r = row(index);
  return std::all_of(r.cells.begin(), r.cells.end(), [](const TerminalCell& cell) { return cell.ch == 0; });
}

void TerminalScreen::put(int index, int column, const TerminalCell& cell) {
  if (index < 0 || index >= rows_ || column < 0 || column >= columns_) return;
  Row& r = row(index);
  // A wide character whose one half is written over loses the other half.
  auto unpair = [&](int at) {
    // With a wide character at columns 4 and 5, writing at 5 finds width 0 and blanks 4; writing
    // at 4 finds width 2 and blanks 5.
    if (at < 0 || at >= columns_) return;
    const TerminalCell old = r.at(at);
    if (old.width == 0 && at > 0) r.set(at - 1) = blankLike(r.at(at - 1));
    if (old.width > 1 && at + 1 < columns_) r.set(at + 1) = blankLike(r.at(at + 1));
  };
  unpair(column);
  if (cell.width > 1) unpair(column + 1);
  r.set(column) = cell;
  // The second half takes the same colours with ch 0 and width 0; in the last column there is no
  // room for it and it is left out.
  for (int tail = column + 1; tail < column + cell.width && tail < columns_; ++tail) {
    TerminalCell& half = r.set(tail);
    half = cell;
    half.ch = 0;
    half.width = 0;
  }
}

void TerminalScreen::erase(CellRect rect, const TerminalCell& blankCell) {
  const int first = std::max(0, rect.startColumn);
  for (int index = std::max(0, rect.startRow); index < std::min(rect.endRow, rows_); ++index) {
    Row& r = row(index);
    if (rect.endColumn >= columns_) {
      // To the end of the row: the fill takes it over.
      if (r.cells.size() > static_cast<size_t>(first)) {
        r.cells.resize(static_cast<size_t>(first));
      } else {
        // With 10 cells written and an erase from column 20, columns 10 to 19 are first written
        // out in the old fill; otherwise the new fill would recolour them too.
        r.cells.resize(static_cast<size_t>(first), r.fill);
      }
      r.fill = blankCell;
      continue;
    }
    for (int column = first; column < rect.endColumn; ++column) r.set(column) = blankCell;
  }
}

void TerminalScreen::keepTopRow() {
  Row& top = primary_[scrollback_];
  size_t used = top.cells.size();
  // The fill is replaced below, so one that shows is first written out to the full width.
  if (!blank(top.fill)) {
    top.cells.resize(static_cast<size_t>(columns_), top.fill);
    used = top.cells.size();
  }
  while (used > 0 && blank(top.cells[used - 1])) --used;
  top.cells.resize(used);
  top.fill = keptFill_;
  ++scrollback_;
}

void TerminalScreen::scrollRows(int startRow, int endRow, int downward, const TerminalCell& blankCell) {
  if (downward > 0 && startRow == 0 && !alt_) {
    for (int i = 0; i < downward; ++i) {
      keepTopRow();
      Row fresh = blankRow(blankCell);
      if (scrollback_ > kMaxScrollback) {
        fresh.cells = std::move(primary_.front().cells);  // its room serves the new row
        fresh.cells.clear();
        primary_.pop_front();
        --scrollback_;
      }
      if (endRow == rows_) {
        primary_.push_back(std::move(fresh));
      } else {
        // With 6 kept lines after keepTopRow and endRow 20, the region's other 19 rows are at 6 to
        // 24, so the new row goes to 25 and the rows below the region keep their place.
        primary_.insert(primary_.begin() + static_cast<std::ptrdiff_t>(scrollback_ + endRow - 1), std::move(fresh));
      }
    }
    return;
  }
  auto rotateRows = [&](auto begin) {
    auto first = begin + startRow;
    auto last = begin + endRow;
    if (downward > 0) {
      // Rows that leave the region wrap round to its other end, where blank ones replace them. The
      // shift must be smaller than the region, which scroll ensures by erasing instead.
      std::rotate(first, first + downward, last);
      for (auto it = last - downward; it != last; ++it) *it = blankRow(blankCell);
    } else {
      std::rotate(first, last + downward, last);
      for (auto it = first; it != first - downward; ++it) *it = blankRow(blankCell);
    }
  };
  if (alt_) {
    rotateRows(alternate_.begin());
  } else {
    rotateRows(primary_.begin() + static_cast<std::ptrdiff_t>(scrollback_));
  }
}

void TerminalScreen::scroll(CellRect rect, int downward, int rightward, const TerminalCell& blankCell) {
  const int height = rect.endRow - rect.startRow;
  const int width = rect.endColumn - rect.startColumn;
  if (height <= 0 || width <= 0) return;
  if (std::abs(downward) >= height || std::abs(rightward) >= width) {
    erase(rect, blankCell);
    return;
  }
  if (rightward == 0 && rect.startColumn == 0 && rect.endColumn >= columns_) {
    scrollRows(rect.startRow, rect.endRow, downward, blankCell);
    return;
  }
  // Along one axis: the span the content goes to and the one it comes from, moved by `by` towards the start.
  auto spans = [](int start, int end, int by, int& destStart, int& destEnd, int& srcStart, int& srcEnd) {
    // For 0 to 10 and `by` 3 the content goes from 3-10 to 0-7; for -3 it goes from 0-7 to 3-10.
    destStart = start - std::min(by, 0);
    destEnd = end - std::max(by, 0);
    srcStart = start + std::max(by, 0);
    srcEnd = end + std::min(by, 0);
  };
  CellRect dest;
  CellRect src;
  spans(rect.startRow, rect.endRow, downward, dest.startRow, dest.endRow, src.startRow, src.endRow);
  spans(rect.startColumn, rect.endColumn, rightward, dest.startColumn, dest.endColumn, src.startColumn, src.endColumn);
  move(dest, src);
  CellRect left = rect;
  if (downward > 0) left.startRow = rect.endRow - downward;
  if (downward < 0) left.endRow = rect.startRow - downward;
  if (rightward > 0) left.startColumn = rect.endColumn - rightward;
  if (rightward < 0) left.endColumn = rect.startColumn - rightward;
  erase(left, blankCell);
}

void TerminalScreen::move(CellRect dest, CellRect src) {
  // All cells are taken before the first one is written, so source and destination may overlap.
  std::vector<TerminalCell> taken;
  taken.reserve(static_cast<size_t>((src.endRow - src.startRow) * (src.endColumn - src.startColumn)));
  for (int index = src.startRow; index < src.endRow; ++index) {
    for (int column = src.startColumn; column < src.endColumn; ++column) taken.push_back(row(index).at(column));
  }
  size_t next = 0;
  for (int index = dest.startRow; index < dest.endRow; ++index) {
    for (int column = dest.startColumn; column < dest.endColumn; ++column) row(index).set(column) = taken[next++];
  }
}

int TerminalScreen::resize(int rows, int columns, int cursorRow, const TerminalCell& blankCell) {
  int delta = 0;
  if (!alt_ && rows < rows_) {
    // Empty rows below the cursor go first; then rows at the top leave for the scrollback.
    int firstBlank = rows_;
    while (firstBlank > rows && firstBlank - 1 != cursorRow && rowEmpty(firstBlank - 1)) --firstBlank;
    // From 24 rows to 20 with the cursor on row 20 and rows 21 to 23 empty, firstBlank is 21: one
    // row goes to the scrollback, delta becomes -1 and fitRows cuts the three empty rows.
    for (int i = rows; i < firstBlank; ++i) {
      keepTopRow();
      if (scrollback_ > kMaxScrollback) {
        primary_.pop_front();
        --scrollback_;
      }
      --delta;
    }
  }
  // Narrower: the cells past the edge go; wider: the new columns are blank in the pen's colours.
  auto fitColumns = [&](Row& r) {
    if (columns < columns_) {
      if (r.cells.size() > static_cast<size_t>(columns)) r.cells.resize(static_cast<size_t>(columns));
    } else if (columns > columns_ && !(r.fill == blankCell)) {
      // From 80 to 100 columns, the old fill is written out up to column 79 before the new one
      // takes over from 80.
      if (r.cells.size() < static_cast<size_t>(columns_)) r.cells.resize(static_cast<size_t>(columns_), r.fill);
      r.fill = blankCell;
    }
  };
  for (size_t i = scrollback_; i < primary_.size(); ++i) fitColumns(primary_[i]);
  for (Row& r : alternate_) fitColumns(r);
  const int shown = rows_ + delta;  // the primary screen's rows left
  // From 24 to 30 rows with 4 kept lines, 4 come back, delta is 4 and fitRows adds 2 blank rows
  // below. While the alternate screen is shown, the scrollback stays and the primary screen
  // changes at its bottom only.
  if (!alt_ && rows > shown) {
    // The newest kept lines come back above, as they were kept.
    const size_t back = std::min(scrollback_, static_cast<size_t>(rows - shown));
    scrollback_ -= back;
    for (size_t i = scrollback_; i < scrollback_ + back; ++i) {
      if (primary_[i].cells.size() > static_cast<size_t>(columns)) primary_[i].cells.resize(static_cast<size_t>(columns));
    }
    delta += static_cast<int>(back);
  }
  auto fitRows = [&](auto& buffer, size_t offset) {
    while (buffer.size() - offset > static_cast<size_t>(rows)) buffer.pop_back();
    while (buffer.size() - offset < static_cast<size_t>(rows)) buffer.push_back(blankRow(blankCell));
  };
  fitRows(primary_, scrollback_);
  fitRows(alternate_, 0);
  // Set last, because keepTopRow and fitColumns work with the old width.
  rows_ = rows;
  columns_ = columns;
  return delta;
}

// Only switches which buffer row() picks; neither is cleared or copied.
void TerminalScreen::showAltScreen(bool on) { alt_ = on; }

}  // namespace terminal
