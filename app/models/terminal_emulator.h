#pragma once
// TerminalEmulator: the terminal's screen over libvterm (UTF-8, 80 x 24 at first) with 10 000 lines of
// scrollback kept from the screen's pushed lines, without their trailing blanks. Text the emulator sends
// (typed keys, pastes, its answers to queries) goes to onOutput synchronously, from inside write and the key
// calls; the view's size changes go to onResize. Lines are numbered over the whole buffer: the oldest scrollback line is 0, the screen follows.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

namespace terminal {

struct TerminalCell {
  char32_t ch = 0;  // 0: nothing written there
  uint8_t width = 1;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool reverse = false;
  bool defaultBackground = true;
  uint32_t foreground = 0;  // 0xRRGGBB
  uint32_t background = 0;
};

struct CellPosition {
  int line = 0;
  int column = 0;
  auto operator<=>(const CellPosition&) const = default;
};

class TerminalEmulator {
 public:
  static constexpr int kDefaultColumns = 80;
  static constexpr int kDefaultRows = 24;
  static constexpr size_t kMaxScrollback = 10000;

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

  int scrollbackLines() const { return static_cast<int>(scrollback_.size()); }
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
  std::function<void()> requestFrame;
  void runAfterNextFrame(std::function<void()> callback);
  void endFrame();

 private:
  static int onDamage(VTermRect rect, void* user);
  static int onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void* user);
  static int onTermProp(VTermProp prop, VTermValue* value, void* user);
  static int onPushLine(int cols, const VTermScreenCell* cells, void* user);
  static int onPopLine(int cols, VTermScreenCell* cells, void* user);
  static void onVtermOutput(const char* bytes, size_t length, void* user);
  TerminalCell fromScreenCell(const VTermScreenCell& cell) const;
  uint32_t rgbOf(VTermColor color) const;
  void changed();

  VTerm* vt_;
  VTermScreen* screen_;
  std::string* captured_ = nullptr;  // while set, the emulator's output goes here instead of onOutput
  int columns_ = kDefaultColumns;
  int rows_ = kDefaultRows;
  bool cursorVisible_ = true;
  bool frameRequested_ = false;
  std::deque<std::vector<TerminalCell>> scrollback_;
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
