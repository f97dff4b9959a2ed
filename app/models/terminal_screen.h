#pragma once
// TerminalScreen: the terminal's cells, the primary screen with its scrollback as one run of lines (the oldest
// kept line first, the screen's rows after it) and the alternate screen beside them. A row keeps its written
// cells and one fill cell that stands for every cell after them, so that a new or erased row costs nothing
// per column; scrolling the whole screen moves rows, not cells, and a line scrolled off the top of the primary
// screen becomes the newest scrollback line without its trailing blanks (at most kMaxScrollback are kept).
// Rows and columns count from 0; rectangles end exclusive.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace terminal {

struct TerminalCell {
  char32_t ch = 0;  // 0: nothing written there
  uint8_t width = 1;  // 0: the second half of a wide character
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool reverse = false;
  bool defaultBackground = true;
  uint32_t foreground = 0;  // 0xRRGGBB
  uint32_t background = 0;
  bool operator==(const TerminalCell&) const = default;
};

struct CellPosition {
  int line = 0;
  int column = 0;
  auto operator<=>(const CellPosition&) const = default;
};

struct CellRect {
  int startRow = 0;
  int endRow = 0;
  int startColumn = 0;
  int endColumn = 0;
};

class TerminalScreen {
 public:
  static constexpr size_t kMaxScrollback = 10000;

  // Every cell blank as given.
  TerminalScreen(int rows, int columns, const TerminalCell& blank);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int scrollbackLines() const { return static_cast<int>(scrollback_); }
  bool altScreen() const { return alt_; }

  // A cell of the whole buffer: the kept lines first, then the shown screen's rows.
  TerminalCell cellAt(int line, int column) const;
  // The cells a kept line holds (its trailing blanks were dropped); a screen row: the columns.
  int lineLength(int line) const;
  // Whether nothing was written on the shown screen's row.
  bool rowEmpty(int row) const;

  // A character at a cell; a wide one covers the next cell as well.
  void put(int row, int column, const TerminalCell& cell);
  void erase(CellRect rect, const TerminalCell& blank);
  // Moves the rectangle's content up by `downward` rows (down when negative) and left by `rightward` columns,
  // blanking what it leaves; rows leaving the top of the primary screen through a full-width rectangle that
  // starts at row 0 go to the scrollback.
  void scroll(CellRect rect, int downward, int rightward, const TerminalCell& blank);
  // Copies the cells of src to dest, a rectangle of the same size.
  void move(CellRect dest, CellRect src);
  // The new size; on the primary screen rows that no longer fit above the cursor go to the scrollback and
  // a taller screen takes the newest scrollback lines back. Answers the rows the cursor moves by.
  int resize(int rows, int columns, int cursorRow, const TerminalCell& blank);
  void showAltScreen(bool on);

 private:
  struct Row {
    std::vector<TerminalCell> cells;
    TerminalCell fill;
    TerminalCell at(int column) const {
      return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)] : fill;
    }
    // The cell, written out up to it.
    TerminalCell& set(int column);
  };

  Row& row(int index);
  const Row& row(int index) const;
  // The primary screen's top row becomes the newest kept line.
  void keepTopRow();
  void scrollRows(int startRow, int endRow, int downward, const TerminalCell& blank);
  static Row blankRow(const TerminalCell& blank) { return Row{{}, blank}; }

  int rows_;
  int columns_;
  size_t scrollback_ = 0;
  std::deque<Row> primary_;  // the kept lines, then the screen's rows
  std::vector<Row> alternate_;
  bool alt_ = false;
  TerminalCell keptFill_;  // what a kept line shows past its cells
};

}  // namespace terminal
