// The emulator over libvterm: answers inside the write, its size reports, scrollback, pasting and the text of
// a selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/terminal_emulator.h"

namespace {

using terminal::CellPosition;
using terminal::TerminalEmulator;

TEST(TerminalEmulatorTest, AnswersToQueriesLeaveBeforeTheWriteReturns) {
  TerminalEmulator emulator;
  std::vector<std::string> out;
  bool writing = false;
  std::vector<bool> duringWrite;
  emulator.onOutput = [&](const std::string& text) {
    out.push_back(text);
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
  const std::vector<Case> cases = {
      {100, 30, 7.8, 15.6, {100, 30, 8, 16}},
      {0, -3, 0.2, 0, {1, 1, 1, 1}},
      // Widths whose rows scroll about ten times slower in libvterm give up a column.
      {113, 29, 8, 16, {112, 29, 8, 16}},
      {227, 29, 8, 16, {226, 29, 8, 16}},
      {112, 29, 8, 16, {112, 29, 8, 16}},
  };
  for (const Case& c : cases) {
    std::vector<int> reported;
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
  EXPECT_EQ(emulator.lineText(emulator.scrollbackLines()), "line 10077");
  emulator.resize(80, 30, 8, 16);  // a taller screen takes lines back from the scrollback
  EXPECT_EQ(emulator.scrollbackLines(), 9994);
  EXPECT_EQ(emulator.lineText(emulator.scrollbackLines()), "line 10071");
}

TEST(TerminalEmulatorTest, PastesAsTypedAndBracketedWhenAsked) {
  TerminalEmulator emulator;
  std::string out;
  emulator.onOutput = [&](const std::string& text) { out += text; };
  emulator.paste("a\r\nb\nc");
  EXPECT_EQ(out, "a\rb\rc");
  out.clear();
  emulator.write("\x1b[?2004h");
  emulator.paste("x");
  EXPECT_EQ(out, "\x1b[200~x\x1b[201~");
}

TEST(TerminalEmulatorTest, SelectionTextSpansLinesWithoutTrailingBlanks) {
  TerminalEmulator emulator;
  emulator.write("first line   \r\nsecond\r\n\xe4\xb8\xad\xe6\x96\x87!");
  const int top = emulator.scrollbackLines();
  EXPECT_EQ(emulator.textBetween({top, 6}, {top + 1, 3}), "line\nsec");
  EXPECT_EQ(emulator.lineText(top + 2), "\xe4\xb8\xad\xe6\x96\x87!") << "a wide character counts once";
  terminal::TerminalController selection;
  selection.setSelection({top + 1, 4}, {top, 2});
  EXPECT_EQ(selection.selectionBegin(), (CellPosition{top, 2}));
  EXPECT_TRUE(selection.contains({top, 70}));
  EXPECT_FALSE(selection.contains({top + 1, 4}));
}

}  // namespace
