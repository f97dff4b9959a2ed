/*
 * Runs a terminal on libvterm's state layer while keeping the cells itself. Bytes given to write
 * are parsed by libvterm, whose callbacks edit the screen and the pen and report the changed rows.
 * Those rows gather into one damage range, with a single frame request outstanding until
 * takeDamage or endFrame clears it. Keys, pastes and replies go the other way, out through
 * onOutput. The controller at the end holds a selection and announces its changes.
 */
#include "models/terminal_emulator.h"

#include <algorithm>
#include <cmath>

#include "models/terminal_palette.h"

namespace terminal {
namespace {

// Picks one to four bytes by the size of the code point. U+00E9 takes two: 0xC0 | 3 gives 0xC3,
// and 0x80 | 0x29 gives 0xA9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

VTermColor colorOf(uint32_t value) {
  VTermColor color;
  vterm_color_rgb(&color, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  return color;
}

// Reads the rgb fields directly, so an indexed colour must be converted first, as rgbOf does.
uint32_t packed(const VTermColor& color) {
  return uint32_t{color.rgb.red} << 16 | uint32_t{color.rgb.green} << 8 | color.rgb.blue;
}

void trimRight(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

TerminalEmulator::TerminalEmulator()
    : vt_(vterm_new(kDefaultRows, kDefaultColumns)),
      state_(vterm_obtain_state(vt_)),
      screen_(kDefaultRows, kDefaultColumns, TerminalCell{.foreground = kForeground, .background = kBackground}),
      pen_{.foreground = kForeground, .background = kBackground} {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &TerminalEmulator::onVtermOutput, this);
  // Static because libvterm keeps the pointer to this table and does not copy it.
  static const VTermStateCallbacks callbacks = {
      .putglyph = &TerminalEmulator::onPutGlyph,
      .movecursor = &TerminalEmulator::onMoveCursor,
      .scrollrect = &TerminalEmulator::onScrollRect,
      .moverect = &TerminalEmulator::onMoveRect,
      .erase = &TerminalEmulator::onErase,
      .initpen = &TerminalEmulator::onInitPen,
      .setpenattr = &TerminalEmulator::onPenAttr,
      .settermprop = &TerminalEmulator::onTermProp,
      .bell = nullptr,
      .resize = &TerminalEmulator::onStateResize,
      .setlineinfo = nullptr,
  };
  // Registered before the reset below, so what the reset does to the pen and the screen arrives
  // through these callbacks.
  vterm_state_set_callbacks(state_, &callbacks, this);
  const VTermColor foreground = colorOf(kForeground);
  const VTermColor background = colorOf(kBackground);
  vterm_state_set_default_colors(state_, &foreground, &background);
  for (size_t i = 0; i < kPalette.size(); ++i) {
    const VTermColor color = colorOf(kPalette[i]);
    vterm_state_set_palette_color(state_, static_cast<int>(i), &color);
  }
  vterm_state_reset(state_, 1);  // takes the default colours into the pen
}

// Also frees state_, which belongs to vt_.
TerminalEmulator::~TerminalEmulator() { vterm_free(vt_); }

// The callbacks run inside this call, so the screen is up to date when it returns. A sequence or
// character split between two calls is completed by the second, as libvterm keeps its parser
// state.
void TerminalEmulator::write(std::string_view utf8) {
  if (utf8.empty()) return;
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

void TerminalEmulator::resize(int columns, int rows, double cellWidth, double cellHeight) {
  const int c = std::max(1, columns);
  const int r = std::max(1, rows);
  // Cell sizes are rounded and kept at 1 or more: 7.6 becomes 8, and 0.3 rounds to 0 and then
  // becomes 1.
  const int w = std::max(1, static_cast<int>(std::lround(cellWidth)));
  const int h = std::max(1, static_cast<int>(std::lround(cellHeight)));
  if (c != columns_ || r != rows_) {
    // Set before vterm_set_size, which calls onStateResize; that marks rows up to rows_ - 1 and
    // needs the new value.
    columns_ = c;
    rows_ = r;
    vterm_set_size(vt_, r, c);
    changed();
  }
  // Called even when the grid stays the same, because the cell size may have changed.
  if (onResize) onResize(c, r, w, h);
}

void TerminalEmulator::keyboardKey(VTermKey key, VTermModifier modifiers) { vterm_keyboard_key(vt_, key, modifiers); }

void TerminalEmulator::keyboardChar(char32_t ch, VTermModifier modifiers) {
  vterm_keyboard_unichar(vt_, ch, modifiers);
}

// Sends the text as typed input in one onOutput call. libvterm writes the paste markers just when
// the program has turned bracketed paste on, so they are captured first and a non-empty start
// tells which mode applies. Unbracketed, "a\r\nb" becomes "a\rb", as the Enter key would send it;
// bracketed, its line breaks stay as they are.
void TerminalEmulator::paste(const std::string& text) {
  static constexpr std::string_view kMarkers[] = {"\x1b[200~", "\x1b[201~"};
  std::string start, end;
  captured_ = &start;
  vterm_keyboard_start_paste(vt_);
  captured_ = &end;
  vterm_keyboard_end_paste(vt_);
  // Must be cleared before returning: it points at a local string, and later output would go there
  // instead of to onOutput.
  captured_ = nullptr;
  const bool bracketed = !start.empty();
  // Taken before start is moved from, as its size cannot be relied on afterwards.
  const size_t framing = start.size() + end.size();
  std::string typed = std::move(start);
  typed.reserve(typed.size() + text.size() + end.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto marker = std::find_if(std::begin(kMarkers), std::end(kMarkers),
                                     [&](std::string_view m) { return std::string_view(text).substr(i, m.size()) == m; });
    // Markers inside the text are dropped, otherwise a pasted end marker would close the bracket
    // early. The loop's own ++i steps over the last byte of the marker.
    if (marker != std::end(kMarkers)) {
      i += marker->size() - 1;
      continue;
    }
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F) continue;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      ++i;  // a C1 control, U+0080 to U+009F
      continue;
    }
    if (!bracketed && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    typed += !bracketed && c == '\n' ? '\r' : c;
  }
  typed += end;
  // When no character of the text survives, the size equals the framing and nothing is sent, not
  // even an empty pair of markers.
  if (onOutput && typed.size() > framing) onOutput(typed);
}

// Takes the colour by value because the conversion overwrites it. Indexes beyond kPalette are left
// to libvterm.
uint32_t TerminalEmulator::rgbOf(VTermColor color) const {
  if (VTERM_COLOR_IS_RGB(&color)) return packed(color);
  if (color.indexed.idx < kPalette.size()) return kPalette[color.indexed.idx];  // the palette libvterm was given
  vterm_state_convert_color_to_rgb(state_, &color);
  return packed(color);
}

TerminalCell TerminalEmulator::cellAt(int line, int column) const { return screen_.cellAt(line, column); }

std::string TerminalEmulator::textBetween(CellPosition from, CellPosition to) const {
  std::string text;
  for (int line = std::max(0, from.line); line <= to.line && line < totalLines(); ++line) {
    const int first = line == from.line ? from.column : 0;
    // A stored line can be longer than the present width, so its full length is read.
    const int last = line == to.line ? to.column : std::max(columns_, screen_.lineLength(line));
    std::string row;
    for (int column = first; column < last; ++column) {
      const TerminalCell cell = cellAt(line, column);
      if (cell.width == 0) continue;  // the second half of a wide character
      appendUtf8(row, cell.ch == 0 ? U' ' : cell.ch);
    }
    trimRight(row);
    if (line != from.line) text += '\n';
    text += row;
  }
  return text;
}

std::string TerminalEmulator::lineText(int line) const { return textBetween({line, 0}, {line, columns_}); }

std::string TerminalEmulator::screenText() const {
  return textBetween({scrollbackLines(), 0}, {totalLines() - 1, columns_});
}

CellPosition TerminalEmulator::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return {scrollbackLines() + pos.row, pos.col};
}

void TerminalEmulator::runAfterNextFrame(std::function<void()> callback) {
  afterFrame_.push_back(std::move(callback));
}

void TerminalEmulator::endFrame() {
  frameRequested_ = false;
  std::vector<std::function<void()>> due;
  // Swapped out before running, so a callback that registers another one puts it off to the next
  // frame and does not alter the list being walked.
  due.swap(afterFrame_);
  for (auto& callback : due) callback();
}

// Both rows are included. Damage is one span, not a list: rows 2 to 3 and then row 10 give 2 to
// 10.
void TerminalEmulator::changed(int firstRow, int lastRow) {
  damage_ = damage_ ? RowRange{std::min(damage_->first, firstRow), std::max(damage_->last, lastRow)}
                    : RowRange{firstRow, lastRow};
  if (frameRequested_) return;
  // Set before the call, so a requestFrame that leads to another change does not ask again.
  frameRequested_ = true;
  if (requestFrame) requestFrame();
}

void TerminalEmulator::changed() { changed(0, rows_ - 1); }

// Gives none when nothing changed since the last take. Clearing the request flag lets the next
// change ask for a frame.
std::optional<TerminalEmulator::RowRange> TerminalEmulator::takeDamage() {
  std::optional<RowRange> taken = damage_;
  damage_.reset();
  frameRequested_ = false;
  return taken;
}

// Cleared cells take the pen's current colours, so erasing after a background change paints that
// background. Bold, underline and the like are not carried over.
TerminalCell TerminalEmulator::blankCell() const {
  return {.defaultBackground = pen_.defaultBackground, .foreground = pen_.foreground, .background = pen_.background};
}

int TerminalEmulator::onPutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  TerminalCell cell = self->pen_;
  cell.ch = info->chars[0];
  // At least 1, because width 0 marks the second half of a wide character and textBetween would
  // skip the cell.
  cell.width = static_cast<uint8_t>(std::max(1, info->width));
  self->screen_.put(pos.row, pos.col, cell);
  self->changed(pos.row, pos.row);
  return 1;
}

int TerminalEmulator::onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  self->cursorVisible_ = visible != 0;
  // The old row needs redrawing too, or the cursor would remain visible there.
  self->changed(std::min(pos.row, oldpos.row), std::max(pos.row, oldpos.row));
  return 1;
}

int TerminalEmulator::onScrollRect(VTermRect rect, int downward, int rightward, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  self->screen_.scroll({rect.start_row, rect.end_row, rect.start_col, rect.end_col}, downward, rightward,
                       self->blankCell());
  self->changed();
  // Returning 1 tells libvterm the scroll is done; with 0 it would carry it out again through
  // onMoveRect and onErase.
  return 1;
}

int TerminalEmulator::onMoveRect(VTermRect dest, VTermRect src, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  self->screen_.move({dest.start_row, dest.end_row, dest.start_col, dest.end_col},
                     {src.start_row, src.end_row, src.start_col, src.end_col});
  // end_row is one past the last row, while changed expects the last row itself: rows 2 to 5
  // exclusive are reported as 2 to 4.
  self->changed(dest.start_row, dest.end_row - 1);
  return 1;
}

int TerminalEmulator::onErase(VTermRect rect, int, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  self->screen_.erase({rect.start_row, rect.end_row, rect.start_col, rect.end_col}, self->blankCell());
  self->changed(rect.start_row, rect.end_row - 1);
  return 1;
}

int TerminalEmulator::onInitPen(void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  self->pen_ = {.foreground = kForeground, .background = kBackground};
  return 1;
}

int TerminalEmulator::onPenAttr(VTermAttr attr, VTermValue* value, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  TerminalCell& pen = self->pen_;
  switch (attr) {
    case VTERM_ATTR_BOLD: pen.bold = value->boolean; break;
    case VTERM_ATTR_ITALIC: pen.italic = value->boolean; break;
    // The number is an underline style; any style other than 0 is kept as plain underline.
    case VTERM_ATTR_UNDERLINE: pen.underline = value->number != 0; break;
    case VTERM_ATTR_REVERSE: pen.reverse = value->boolean; break;
    case VTERM_ATTR_FOREGROUND: pen.foreground = self->rgbOf(value->color); break;
    case VTERM_ATTR_BACKGROUND:
      pen.background = self->rgbOf(value->color);
      // Kept beside the colour, since a program can also set explicitly a colour equal to the
      // default one.
      pen.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&value->color);
      break;
    default: break;
  }
  return 1;
}

int TerminalEmulator::onTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    self->cursorVisible_ = value->boolean;
    self->changed();
  } else if (prop == VTERM_PROP_ALTSCREEN) {
    self->screen_.showAltScreen(value->boolean);
    self->changed();
  }
  return 1;
}

// The screen may move its lines to fit the new height. The row shift it returns is added to delta,
// so that libvterm's cursor stays with its line.
int TerminalEmulator::onStateResize(int rows, int columns, VTermPos* delta, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  VTermPos cursor;
  vterm_state_get_cursorpos(self->state_, &cursor);
  delta->row += self->screen_.resize(rows, columns, cursor.row, self->blankCell());
  self->changed();
  return 1;
}

// The bytes come with a length and no terminating zero. While paste is capturing, they go to its
// string and not to onOutput.
void TerminalEmulator::onVtermOutput(const char* bytes, size_t length, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  if (self->captured_) {
    self->captured_->append(bytes, length);
  } else if (self->onOutput) {
    self->onOutput(std::string(bytes, length));
  }
}

// The two ends are stored as given, so the anchor may lie after the extent.
void TerminalController::setSelection(CellPosition anchor, CellPosition extent) {
  hasSelection_ = true;
  begin_ = anchor;
  end_ = extent;
  if (onChanged) onChanged();
}

void TerminalController::clearSelection() {
  if (!hasSelection_) return;
  hasSelection_ = false;
  if (onChanged) onChanged();
}

// The end cell is excluded, so a selection whose two ends are equal contains nothing.
bool TerminalController::contains(CellPosition cell) const {
  return hasSelection_ && selectionBegin() <= cell && cell < selectionEnd();
}

}  // namespace terminal
