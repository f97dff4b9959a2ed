#pragma once
// TerminalEmulator: libvterm's parser and state (UTF-8, 80 x 24 at first) drawing into the terminal's own
// screen (terminal_screen.h) with 10 000 lines of scrollback, kept without their trailing blanks. Text the
// emulator sends (typed keys, pastes, its answers to queries) goes to onOutput synchronously, from inside write
// and the key calls; the view's size changes go to onResize. Lines are numbered over the whole buffer: the
// oldest scrollback line is 0, the screen follows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

#include "models/terminal_screen.h"

namespace terminal {

class TerminalEmulator {
 public:
  static constexpr int kDefaultColumns = 80;
  static constexpr int kDefaultRows = 24;
  static constexpr size_t kMaxScrollback = TerminalScreen::kMaxScrollback;

  TerminalEmulator();
  ~TerminalEmulator();
  TerminalEmulator(const TerminalEmulator&) = delete;
  TerminalEmulator& operator=(const TerminalEmulator&) = delete;

  // Output of the remote program, interpreted now.
  void write(std::string_view utf8);
  std::function<void(const std::string& text)> onOutput;
  std::function<void(int columns, int rows, int cellWidth, int cellHeight)> onResize;

  int viewWidth() const { return columns_; }
  int viewHeight() const { return rows_; }
  // The view's new size: the counts and the rounded cell size, each at least 1, are reported to onResize.
  void resize(int columns, int rows, double cellWidth, double cellHeight);

  void keyboardKey(VTermKey key, VTermModifier modifiers);
  void keyboardChar(char32_t ch, VTermModifier modifiers);
  // Sent as one text, without bracket markers, DEL, C1 controls or C0 controls other than tab, CR and LF; bracketed
  // when the program asked for it, else with line ends as carriage returns, as typed.
  void paste(const std::string& text);

  int scrollbackLines() const { return screen_.scrollbackLines(); }
  int totalLines() const { return scrollbackLines() + rows_; }
  TerminalCell cellAt(int line, int column) const;
  // The line's text without trailing blanks.
  std::string lineText(int line) const;
  // The screen's rows, each without trailing blanks, joined by "\n".
  std::string screenText() const;
  // The text from `from` up to `to` (exclusive), lines joined by "\n".
  std::string textBetween(CellPosition from, CellPosition to) const;
  CellPosition cursor() const;
  bool cursorVisible() const { return cursorVisible_; }

  // Frames: the view sets requestFrame and calls endFrame after each paint; anything shown changed asks for one.
  // What changed since is kept as a range of screen rows, which the view takes when it asks for its paint; a
  // change after that asks for a frame again.
  std::function<void()> requestFrame;
  struct RowRange {
    int first = 0;
    int last = 0;  // inclusive
  };
  std::optional<RowRange> takeDamage();
  void runAfterNextFrame(std::function<void()> callback);
  void endFrame();

 private:
  static int onPutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user);
  static int onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void* user);
  static int onScrollRect(VTermRect rect, int downward, int rightward, void* user);
  static int onMoveRect(VTermRect dest, VTermRect src, void* user);
  static int onErase(VTermRect rect, int selective, void* user);
  static int onInitPen(void* user);
  static int onPenAttr(VTermAttr attr, VTermValue* value, void* user);
  static int onTermProp(VTermProp prop, VTermValue* value, void* user);
  static int onStateResize(int rows, int columns, VTermPos* delta, void* user);
  static void onVtermOutput(const char* bytes, size_t length, void* user);
  uint32_t rgbOf(VTermColor color) const;
  // What an erase leaves: the pen's colours, nothing else.
  TerminalCell blankCell() const;
  void changed();  // the whole screen
  void changed(int firstRow, int lastRow);

  VTerm* vt_;
  VTermState* state_;
  TerminalScreen screen_;
  TerminalCell pen_;  // the attributes and colours a written character takes
  std::string* captured_ = nullptr;  // while set, the emulator's output goes here instead of onOutput
  int columns_ = kDefaultColumns;
  int rows_ = kDefaultRows;
  bool cursorVisible_ = true;
  bool frameRequested_ = false;
  std::optional<RowRange> damage_;
  std::vector<std::function<void()>> afterFrame_;
};

// The selection over the emulator's whole buffer, in cells.
class TerminalController {
 public:
  bool hasSelection() const { return hasSelection_; }
  // Ordered: begin before end (exclusive).
  CellPosition selectionBegin() const { return begin_ <= end_ ? begin_ : end_; }
  CellPosition selectionEnd() const { return begin_ <= end_ ? end_ : begin_; }
  void setSelection(CellPosition anchor, CellPosition extent);
  void clearSelection();
  bool contains(CellPosition cell) const;
  std::function<void()> onChanged;

 private:
  bool hasSelection_ = false;
  CellPosition begin_;
  CellPosition end_;
};

}  // namespace terminal
