#include "models/terminal_emulator.h"

#include <algorithm>
#include <cmath>

#include "models/terminal_palette.h"

namespace terminal {
namespace {

// The cell after a wide character holds this.
constexpr uint32_t kWideTail = 0xFFFFFFFF;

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

uint32_t packed(const VTermColor& color) {
  return uint32_t{color.rgb.red} << 16 | uint32_t{color.rgb.green} << 8 | color.rgb.blue;
}

// Shows nothing but the default background: a line's trailing run of these is not kept in the scrollback.
bool blank(const VTermScreenCell& cell) {
  return (cell.chars[0] == 0 || cell.chars[0] == ' ') && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && !cell.attrs.reverse &&
         cell.attrs.underline == VTERM_UNDERLINE_OFF;
}

// libvterm moves the screen's rows with memmove on every scroll; a row whose size (36 bytes a cell) falls just
// short of a multiple of 4 KiB makes each move about ten times slower (the CPU's 4K aliasing), so such a width
// gives up its last column.
int scrollFriendlyColumns(int columns) {
  constexpr int kCellBytes = 36;
  constexpr int kPage = 4096;
  return columns > 1 && (columns * kCellBytes) % kPage > kPage - 48 ? columns - 1 : columns;
}

void trimRight(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

TerminalEmulator::TerminalEmulator() : vt_(vterm_new(kDefaultRows, kDefaultColumns)), screen_(vterm_obtain_screen(vt_)) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &TerminalEmulator::onVtermOutput, this);
  static const VTermScreenCallbacks callbacks = {
      .damage = &TerminalEmulator::onDamage,
      .moverect = nullptr,
      .movecursor = &TerminalEmulator::onMoveCursor,
      .settermprop = &TerminalEmulator::onTermProp,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = &TerminalEmulator::onPushLine,
      .sb_popline = &TerminalEmulator::onPopLine,
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCROLL);
  vterm_screen_enable_altscreen(screen_, 1);
  VTermState* state = vterm_obtain_state(vt_);
  const VTermColor foreground = colorOf(kForeground);
  const VTermColor background = colorOf(kBackground);
  vterm_state_set_default_colors(state, &foreground, &background);
  for (size_t i = 0; i < kPalette.size(); ++i) {
    const VTermColor color = colorOf(kPalette[i]);
    vterm_state_set_palette_color(state, static_cast<int>(i), &color);
  }
  vterm_screen_reset(screen_, 1);  // takes the default colours into the pen
}

TerminalEmulator::~TerminalEmulator() { vterm_free(vt_); }

void TerminalEmulator::write(std::string_view utf8) {
  if (utf8.empty()) return;
  vterm_input_write(vt_, utf8.data(), utf8.size());
  vterm_screen_flush_damage(screen_);
}

void TerminalEmulator::resize(int columns, int rows, double cellWidth, double cellHeight) {
  const int c = scrollFriendlyColumns(std::max(1, columns));
  const int r = std::max(1, rows);
  const int w = std::max(1, static_cast<int>(std::lround(cellWidth)));
  const int h = std::max(1, static_cast<int>(std::lround(cellHeight)));
  if (c != columns_ || r != rows_) {
    columns_ = c;
    rows_ = r;
    vterm_set_size(vt_, r, c);
    changed();
  }
  if (onResize) onResize(c, r, w, h);
}

void TerminalEmulator::keyboardKey(VTermKey key, VTermModifier modifiers) { vterm_keyboard_key(vt_, key, modifiers); }

void TerminalEmulator::keyboardChar(char32_t ch, VTermModifier modifiers) {
  vterm_keyboard_unichar(vt_, ch, modifiers);
}

void TerminalEmulator::paste(const std::string& text) {
  static constexpr std::string_view kMarkers[] = {"\x1b[200~", "\x1b[201~"};
  std::string start, end;
  captured_ = &start;
  vterm_keyboard_start_paste(vt_);
  captured_ = &end;
  vterm_keyboard_end_paste(vt_);
  captured_ = nullptr;
  const bool bracketed = !start.empty();
  const size_t framing = start.size() + end.size();
  std::string typed = std::move(start);
  typed.reserve(typed.size() + text.size() + end.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto marker = std::find_if(std::begin(kMarkers), std::end(kMarkers),
                                     [&](std::string_view m) { return std::string_view(text).substr(i, m.size()) == m; });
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
  if (onOutput && typed.size() > framing) onOutput(typed);
}

TerminalCell TerminalEmulator::fromScreenCell(const VTermScreenCell& cell) const {
  TerminalCell out;
  const bool tail = cell.chars[0] == kWideTail;
  out.ch = tail ? 0 : cell.chars[0];
  out.width = tail ? 0 : static_cast<uint8_t>(std::max(1, static_cast<int>(cell.width)));
  out.bold = cell.attrs.bold;
  out.italic = cell.attrs.italic;
  out.underline = cell.attrs.underline != VTERM_UNDERLINE_OFF;
  out.reverse = cell.attrs.reverse;
  out.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
  out.foreground = rgbOf(cell.fg);
  out.background = rgbOf(cell.bg);
  return out;
}

uint32_t TerminalEmulator::rgbOf(VTermColor color) const {
  if (VTERM_COLOR_IS_RGB(&color)) return packed(color);
  if (color.indexed.idx < kPalette.size()) return kPalette[color.indexed.idx];  // the palette libvterm was given
  vterm_screen_convert_color_to_rgb(screen_, &color);
  return packed(color);
}

TerminalCell TerminalEmulator::cellAt(int line, int column) const {
  if (line < 0 || column < 0) return {};
  if (line < scrollbackLines()) {
    const std::vector<TerminalCell>& kept = scrollback_[static_cast<size_t>(line)];
    if (static_cast<size_t>(column) >= kept.size()) return {.foreground = kForeground, .background = kBackground};
    return kept[static_cast<size_t>(column)];
  }
  const int row = line - scrollbackLines();
  if (row >= rows_ || column >= columns_) return {};
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  return fromScreenCell(cell);
}

std::string TerminalEmulator::textBetween(CellPosition from, CellPosition to) const {
  std::string text;
  for (int line = std::max(0, from.line); line <= to.line && line < totalLines(); ++line) {
    const int first = line == from.line ? from.column : 0;
    const int last = line == to.line ? to.column : std::max(columns_, line < scrollbackLines() ? static_cast<int>(scrollback_[line].size()) : 0);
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
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {scrollbackLines() + pos.row, pos.col};
}

void TerminalEmulator::runAfterNextFrame(std::function<void()> callback) {
  afterFrame_.push_back(std::move(callback));
}

void TerminalEmulator::endFrame() {
  frameRequested_ = false;
  std::vector<std::function<void()>> due;
  due.swap(afterFrame_);
  for (auto& callback : due) callback();
}

void TerminalEmulator::changed() {
  if (frameRequested_) return;
  frameRequested_ = true;
  if (requestFrame) requestFrame();
}

int TerminalEmulator::onDamage(VTermRect, void* user) {
  static_cast<TerminalEmulator*>(user)->changed();
  return 1;
}

int TerminalEmulator::onMoveCursor(VTermPos, VTermPos, int visible, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  self->cursorVisible_ = visible != 0;
  self->changed();
  return 1;
}

int TerminalEmulator::onTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    self->cursorVisible_ = value->boolean;
    self->changed();
  }
  return 1;
}

int TerminalEmulator::onPushLine(int cols, const VTermScreenCell* cells, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  int used = cols;
  while (used > 0 && blank(cells[used - 1])) --used;
  std::vector<TerminalCell> line;
  line.reserve(static_cast<size_t>(used));
  for (int i = 0; i < used; ++i) line.push_back(self->fromScreenCell(cells[i]));
  self->scrollback_.push_back(std::move(line));
  if (self->scrollback_.size() > kMaxScrollback) self->scrollback_.pop_front();
  return 1;
}

int TerminalEmulator::onPopLine(int cols, VTermScreenCell* cells, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  if (self->scrollback_.empty()) return 0;
  const std::vector<TerminalCell> line = std::move(self->scrollback_.back());
  self->scrollback_.pop_back();
  for (int i = 0; i < cols; ++i) {
    VTermScreenCell& cell = cells[i];
    cell = VTermScreenCell{};
    const TerminalCell kept = static_cast<size_t>(i) < line.size() ? line[static_cast<size_t>(i)] : TerminalCell{};
    cell.chars[0] = kept.width == 0 ? kWideTail : kept.ch;
    cell.width = static_cast<char>(std::max<int>(1, kept.width));
    cell.attrs.bold = kept.bold;
    cell.attrs.italic = kept.italic;
    cell.attrs.underline = kept.underline ? VTERM_UNDERLINE_SINGLE : VTERM_UNDERLINE_OFF;
    cell.attrs.reverse = kept.reverse;
    cell.fg = colorOf(kept.ch == 0 && kept.foreground == 0 ? kForeground : kept.foreground);
    cell.bg = colorOf(kept.defaultBackground ? kBackground : kept.background);
    if (kept.defaultBackground) cell.bg.type |= VTERM_COLOR_DEFAULT_BG;
  }
  return 1;
}

void TerminalEmulator::onVtermOutput(const char* bytes, size_t length, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  if (self->captured_) {
    self->captured_->append(bytes, length);
  } else if (self->onOutput) {
    self->onOutput(std::string(bytes, length));
  }
}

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

bool TerminalController::contains(CellPosition cell) const {
  return hasSelection_ && selectionBegin() <= cell && cell < selectionEnd();
}

}  // namespace terminal
