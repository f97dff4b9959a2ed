// The emulator over libvterm: answers inside the write, its size reports, scrollback, pasting and the text of
// a selection.
#include <gtest/gtest.h>

#include <QString>
#include <cstdio>

#include <string>
#include <vector>

#include "models/terminal_emulator.h"
#include "models/terminal_palette.h"

namespace {

using terminal::CellPosition;
using terminal::TerminalEmulator;

// After "ab" the cursor stands in column 3 of row 1. The sequence ESC[6n asks for its position,
// and the answer ESC[1;3R counts from one.
TEST(TerminalEmulatorTest, AnswersToQueriesLeaveBeforeTheWriteReturns) {
  TerminalEmulator emulator;
  std::vector<std::string> out;
  bool writing = false;
  std::vector<bool> duringWrite;
  emulator.onOutput = [&](const std::string& text) {
    out.push_back(text);
    // Notes whether the callback ran while write was still on the stack; an answer queued for
    // later would find the flag false again.
    duringWrite.push_back(writing);
  };
  writing = true;
  emulator.write("ab\x1b[6n");
  writing = false;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "\x1b[1;3R");
  EXPECT_TRUE(duringWrite[0]);
}

TEST(TerminalEmulatorTest, SizeReportsAreWholeAndAtLeastOne) {
  TerminalEmulator emulator;
  EXPECT_EQ(emulator.viewWidth(), 80);
  EXPECT_EQ(emulator.viewHeight(), 24);
  struct Case {
    int columns, rows;
    double width, height;
    std::vector<int> reported;
  };
  // Cell sizes are rounded to whole numbers, 7.8 to 8 and 15.6 to 16, and each value is then held
  // at 1 or more: 0.2 rounds to 0 and is reported as 1, as are 0 columns and -3 rows.
  const std::vector<Case> cases = {
      {100, 30, 7.8, 15.6, {100, 30, 8, 16}},
      {0, -3, 0.2, 0, {1, 1, 1, 1}},
      // Every width is kept: no row size scrolls slower than another.
      {113, 29, 8, 16, {113, 29, 8, 16}},
      {227, 29, 8, 16, {227, 29, 8, 16}},
      {112, 29, 8, 16, {112, 29, 8, 16}},
  };
  for (const Case& c : cases) {
    std::vector<int> reported;
    // Set anew in each round, because it writes to that round's own list.
    emulator.onResize = [&](int columns, int rows, int width, int height) { reported = {columns, rows, width, height}; };
    emulator.resize(c.columns, c.rows, c.width, c.height);
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(emulator.viewWidth(), c.reported[0]);
    EXPECT_EQ(emulator.viewHeight(), c.reported[1]);
  }
}

TEST(TerminalEmulatorTest, ScrollbackKeepsTheNewestTenThousandLines) {
  TerminalEmulator emulator;
  std::string text;
  for (int i = 0; i < 10100; ++i) text += "line " + std::to_string(i) + "\r\n";
  emulator.write(text);
  EXPECT_EQ(emulator.scrollbackLines(), 10000);
  EXPECT_EQ(emulator.lineText(0), "line 77");  // 10 100 lines and the cursor's empty one, 24 on the screen
  // Line numbers run through the scrollback first and then the screen, so the number of kept lines
  // is also the index of the screen's top line.
  EXPECT_EQ(emulator.lineText(emulator.scrollbackLines()), "line 10077");
  emulator.resize(80, 30, 8, 16);  // a taller screen takes lines back from the scrollback
  // Six more rows take the six newest lines back: 10000 - 6 = 9994, and the top line moves from
  // 10077 to 10071.
  EXPECT_EQ(emulator.scrollbackLines(), 9994);
  EXPECT_EQ(emulator.lineText(emulator.scrollbackLines()), "line 10071");
}

TEST(TerminalEmulatorTest, PastesAsTypedAndBracketedWhenAsked) {
  TerminalEmulator emulator;
  std::string out;
  emulator.onOutput = [&](const std::string& text) { out += text; };
  emulator.paste("a\r\nb\nc");
  // A line end becomes the carriage return that the Enter key sends, and "\r\n" counts as one line
  // end, not two.
  EXPECT_EQ(out, "a\rb\rc");
  out.clear();
  // The program on the other side turns on bracketed paste; from then on the pasted text is put
  // between ESC[200~ and ESC[201~.
  emulator.write("\x1b[?2004h");
  emulator.paste("x");
  EXPECT_EQ(out, "\x1b[200~x\x1b[201~");
}

TEST(TerminalEmulatorTest, WritingOverHalfAWideCharacterBlanksTheOtherHalf) {
  TerminalEmulator emulator;
  // Row 0 starts with wide characters in columns 0-1 and 2-3. The z takes column 0 and leaves
  // column 1 blank; the last character starts in column 3, over the second one's tail, and leaves
  // column 2 blank. In row 1 the y lands on a tail in column 1, so column 0 turns blank.
  emulator.write("\xe4\xb8\xad\xe6\x96\x87\r\n\xf0\x9f\x98\x80\xf0\x9f\x98\x80\x1b[1;1Hz\x1b[2;2Hy\x1b[1;4H\xe4\xb8\x80");
  EXPECT_EQ(emulator.lineText(0), "z  \xe4\xb8\x80") << "the head and then the tail of a wide character written over";
  EXPECT_EQ(emulator.lineText(1), " y\xf0\x9f\x98\x80");
  EXPECT_EQ(emulator.cellAt(0, 0).width, 1);
  EXPECT_EQ(emulator.cellAt(0, 1).width, 1) << "an orphaned half stays";
  EXPECT_EQ(emulator.cellAt(0, 3).width, 2);
}

TEST(TerminalEmulatorTest, SelectionTextSpansLinesWithoutTrailingBlanks) {
  TerminalEmulator emulator;
  emulator.write("first line   \r\nsecond\r\n\xe4\xb8\xad\xe6\x96\x87!");
  const int top = emulator.scrollbackLines();
  // Positions are line and column, and the end is not included: from column 6 the first line gives
  // "line" once its trailing blanks are cut, and the second gives columns 0 to 2.
  EXPECT_EQ(emulator.textBetween({top, 6}, {top + 1, 3}), "line\nsec");
  EXPECT_EQ(emulator.lineText(top + 2), "\xe4\xb8\xad\xe6\x96\x87!") << "a wide character counts once";
  terminal::TerminalController selection;
  // Given from the end back to the start, as when dragging upwards; the controller puts the two in
  // order.
  selection.setSelection({top + 1, 4}, {top, 2});
  EXPECT_EQ(selection.selectionBegin(), (CellPosition{top, 2}));
  // Column 70 lies far behind the text, yet counts as selected because the selection goes on in
  // the next line. The end position itself does not count.
  EXPECT_TRUE(selection.contains({top, 70}));
  EXPECT_FALSE(selection.contains({top + 1, 4}));
}

// libvterm's own screen layer fed the same bytes, with the emulator's colours: what the screen showed before
// the emulator kept its own cells.
class ReferenceScreen {
 public:
  // The screen belongs to the terminal it was obtained from, so the destructor frees only the
  // terminal.
  ReferenceScreen(int rows, int columns) : vt_(vterm_new(rows, columns)), screen_(vterm_obtain_screen(vt_)) {
    vterm_set_utf8(vt_, 1);
    // Static because libvterm keeps the pointer and does not copy the struct. It also keeps `this`
    // as the user pointer, so the object must stay at its address.
    static const VTermScreenCallbacks callbacks = {.sb_pushline = &ReferenceScreen::pushLine,
                                                   .sb_popline = &ReferenceScreen::popLine};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    VTermState* state = vterm_obtain_state(vt_);
    // The colours are set before the reset at the end, so the first cleared screen already has
    // them.
    const VTermColor foreground = rgb(terminal::kForeground), background = rgb(terminal::kBackground);
    vterm_state_set_default_colors(state, &foreground, &background);
    for (size_t i = 0; i < terminal::kPalette.size(); ++i) {
      const VTermColor color = rgb(terminal::kPalette[i]);
      vterm_state_set_palette_color(state, static_cast<int>(i), &color);
    }
    vterm_screen_reset(screen_, 1);
  }
  ~ReferenceScreen() { vterm_free(vt_); }
  void write(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }
  // Takes rows first, the other way round from the emulator's resize.
  void resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }
  // Char, width, attributes and colours of a screen cell, as the emulator gives them.
  std::string cell(int row, int column) {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
    // libvterm marks the right half of a wide character with this value in place of a character;
    // such a cell is described as character 0 with width 0.
    const bool tail = c.chars[0] == 0xFFFFFFFF;
    vterm_screen_convert_color_to_rgb(screen_, &c.fg);
    // Read before the conversion to RGB, which clears the mark for the default colour.
    const bool defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
    vterm_screen_convert_color_to_rgb(screen_, &c.bg);
    return describe(tail ? 0 : c.chars[0], tail ? 0 : std::max(1, int(c.width)), c.attrs.bold, c.attrs.italic,
                    c.attrs.underline != 0, c.attrs.reverse, defaultBackground,
                    uint32_t{c.fg.rgb.red} << 16 | uint32_t{c.fg.rgb.green} << 8 | c.fg.rgb.blue,
                    uint32_t{c.bg.rgb.red} << 16 | uint32_t{c.bg.rgb.green} << 8 | c.bg.rgb.blue);
  }
  // Both sides are turned into text by this one function, so a mismatch shows every property at
  // once. A bold "a" starts with "U+0061 w1 B---".
  static std::string describe(uint32_t ch, int width, bool bold, bool italic, bool underline, bool reverse,
                              bool defaultBackground, uint32_t foreground, uint32_t background) {
    char text[96];
    std::snprintf(text, sizeof text, "U+%04X w%d %c%c%c%c fg %06X bg %06X%s", ch, width, bold ? 'B' : '-',
                  italic ? 'I' : '-', underline ? 'U' : '-', reverse ? 'R' : '-', foreground, background,
                  defaultBackground ? " (default)" : "");
    return text;
  }
  std::vector<std::string> scrollback;  // oldest first, without trailing blanks

 private:
  static VTermColor rgb(uint32_t value) {
    VTermColor color;
    vterm_color_rgb(&color, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    return color;
  }
  // Called by libvterm when a line leaves the top of the screen. It keeps the line twice: as text
  // to compare with lineText, and as raw cells to hand back in popLine. Static, because a C
  // callback has no `this`; the object comes in through user.
  static int pushLine(int columns, const VTermScreenCell* cells, void* user) {
    std::string line;
    for (int i = 0; i < columns; ++i) {
      const uint32_t ch = cells[i].chars[0];
      // Skipping the right half makes a wide character count once in the text.
      if (ch == 0xFFFFFFFF) continue;
      // A cell never written to holds 0 and reads as a blank.
      std::u32string one(1, ch == 0 ? U' ' : char32_t(ch));
      for (char32_t c : one) {
        // Encodes the character as UTF-8 in one to four bytes. U+4E2D takes three: 0xE0 | 4, 0x80
        // | 0x38 and 0x80 | 0x2D, that is E4 B8 AD.
        if (c < 0x80) {
          line += char(c);
        } else if (c < 0x800) {
          line += char(0xC0 | (c >> 6)), line += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
          line += char(0xE0 | (c >> 12)), line += char(0x80 | ((c >> 6) & 0x3F)), line += char(0x80 | (c & 0x3F));
        } else {
          line += char(0xF0 | (c >> 18)), line += char(0x80 | ((c >> 12) & 0x3F)),
              line += char(0x80 | ((c >> 6) & 0x3F)), line += char(0x80 | (c & 0x3F));
        }
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    auto* self = static_cast<ReferenceScreen*>(user);
    self->scrollback.push_back(line);
    // Added in step with the text, so both lists have the same length and popLine can take the
    // last of each.
    self->kept_.emplace_back(cells, cells + columns);
    return 1;
  }
  // Called when the screen grows taller and wants lines back, the newest first. Returning 0 says
  // that none is left.
  static int popLine(int columns, VTermScreenCell* cells, void* user) {
    auto* self = static_cast<ReferenceScreen*>(user);
    if (self->kept_.empty()) return 0;
    const std::vector<VTermScreenCell> line = std::move(self->kept_.back());
    self->kept_.pop_back();
    self->scrollback.pop_back();
    for (int i = 0; i < columns; ++i) {
      // The line may have been kept at another width. Cells beyond the current width are dropped,
      // and a line that is too short is filled up with blanks.
      if (i < int(line.size())) {
        cells[i] = line[size_t(i)];
        continue;
      }
      cells[i] = VTermScreenCell{};
      cells[i].width = 1;
      cells[i].fg = rgb(terminal::kForeground);
      cells[i].bg = rgb(terminal::kBackground);
      // Marks the blank's background as the default one; with the RGB value alone the description
      // would lack "(default)".
      cells[i].bg.type |= VTERM_COLOR_DEFAULT_BG;
    }
    return 1;
  }
  // The lines with their colours and attributes, which the text in scrollback does not hold.
  std::vector<std::vector<VTermScreenCell>> kept_;
  // Has to stay above screen_: members are initialised in this order, and screen_ is obtained from
  // vt_.
  VTerm* vt_;
  VTermScreen* screen_;
};

// What full-screen programs and shells send: the screen shows cell for cell what libvterm's own screen showed,
// and the same lines went to the scrollback.
TEST(TerminalEmulatorTest, ShowsWhatLibvtermsScreenShowed) {
  std::string many;
  // 60 rows on a screen of 24 push lines into the scrollback. The colour goes round through
  // ESC[30m to ESC[37m, so a row in the wrong place also has the wrong colour.
  for (int i = 0; i < 60; ++i) many += "\x1b[3" + std::to_string(i % 8) + "mrow " + std::to_string(i) + "\x1b[0m\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // "resize R C" or bytes
  };
  const std::vector<Case> cases = {
      {"plain lines scrolling", {many}},
      {"colours, attributes, 256 colours and true colour",
       {"\x1b[1;3;4;7mall\x1b[0m \x1b[38;5;196mred\x1b[48;5;22m on green\x1b[0m "
        "\x1b[38;2;1;2;3;48;2;250;251;252mrgb\x1b[0m\x1b[44m blue to the end\x1b[K\r\n\x1b[42m\x1b[2J\x1b[H"
        "after a coloured clear"}},
      {"wide characters", {"\xe4\xb8\xad\xe6\x96\x87 ok\r\n\xf0\x9f\x98\x80x"}},
      {"a scroll region as less and vim set it",
       {many, "\x1b[5;20r\x1b[20;1H\nnew bottom\x1b[5;1H\x1bMabove\x1b[3S\x1b[2T\x1b[r\x1b[24;1Hend"}},
      {"a region from the top pushes into the scrollback", {"\x1b[1;10r\x1b[10;1H" + many + "\x1b[r"}},
      {"inserted and deleted lines and characters",
       {many, "\x1b[3;1H\x1b[2L\x1b[6;1H\x1b[3M\x1b[8;5H\x1b[4@ins\x1b[9;3H\x1b[2P\x1b[10;1H\x1b[5X\x1b[11;4H\x1b[1K"}},
      {"the alternate screen leaves the primary one as it was",
       {many, "\x1b[?1049h\x1b[2J\x1b[Hin vim\x1b[10;1H" + many + "\x1b[?1049l", "back\r\n"}},
      {"resizes take lines into and back from the scrollback",
       {many, "resize 30 100", "\x1b[41mwide row\r\n", "resize 10 40", "resize 24 80", "last"}},
      {"a line kept wide comes back narrow", {std::string(100, 'k') + "\r\n" + many, "resize 30 100", "resize 24 100",
                                              "resize 80 40", "resize 80 100"}},
      {"erasing in line and in display",
       {many, "\x1b[5;5H\x1b[0K\x1b[6;5H\x1b[1K\x1b[7;5H\x1b[2K\x1b[12;5H\x1b[0J\x1b[3;3H\x1b[1J"}},
      {"a cursor at the right margin and wrapping", {std::string(200, 'w') + "\r\n" + std::string(79, 'e') + "\x1b[Kq"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalEmulator emulator;
    // The same size that a new emulator has, 24 rows of 80 columns.
    ReferenceScreen reference(24, 80);
    for (const std::string& step : c.steps) {
      if (step.starts_with("resize ")) {
        // stoi stops at the blank, so "resize 30 100" gives 30 rows here; the columns are read
        // from behind the last blank.
        const int rows = std::stoi(step.substr(7));
        const int columns = std::stoi(step.substr(step.rfind(' ') + 1));
        emulator.resize(columns, rows, 8, 16);
        reference.resize(rows, columns);
      } else {
        emulator.write(step);
        reference.write(step);
      }
    }
    // Checked first, so that the loop below stays inside the reference list.
    ASSERT_EQ(emulator.scrollbackLines(), static_cast<int>(reference.scrollback.size()));
    for (int line = 0; line < emulator.scrollbackLines(); ++line) {
      ASSERT_EQ(emulator.lineText(line), reference.scrollback[static_cast<size_t>(line)]) << "kept line " << line;
    }
    // The emulator counts its lines from the oldest kept one, the reference from the top of the
    // screen, hence top + row against row.
    const int top = emulator.scrollbackLines();
    for (int row = 0; row < emulator.viewHeight(); ++row) {
      for (int column = 0; column < emulator.viewWidth(); ++column) {
        const terminal::TerminalCell cell = emulator.cellAt(top + row, column);
        // An ASSERT, so the first wrong cell ends the test; one shifted row would otherwise report
        // thousands.
        ASSERT_EQ(ReferenceScreen::describe(cell.ch, cell.width, cell.bold, cell.italic, cell.underline, cell.reverse,
                                            cell.defaultBackground, cell.foreground, cell.background),
                  reference.cell(row, column))
            << "row " << row << ", column " << column;
      }
    }
  }
}

}  // namespace
