/*
 * Draws a terminal emulator's cells and turns key, mouse and wheel events into emulator input,
 * selections and scrolling. The emulator asks for a frame through requestFrame; requestPaint()
 * delays it with a timer, updateDamage() picks the area, and paintEvent() draws it and ends the
 * emulator's frame. scrollOffset_ links the parts: painting, hit testing and the choice of the
 * area depend on it. Positions given to the controller are lines of the whole buffer, not rows of
 * the view.
 */
#include "desktop/widgets/terminal/terminal_view.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "desktop/widgets/terminal/terminal_theme.h"

namespace terminal {
namespace {

// Callers leave Shift out for characters, since their text already carries it: Shift with the A
// key arrives as "A".
VTermModifier modifiersOf(Qt::KeyboardModifiers modifiers, bool withShift) {
  int out = VTERM_MOD_NONE;
  if (withShift && modifiers & Qt::ShiftModifier) out |= VTERM_MOD_SHIFT;
  if (modifiers & Qt::ControlModifier) out |= VTERM_MOD_CTRL;
  if (modifiers & Qt::AltModifier) out |= VTERM_MOD_ALT;
  return static_cast<VTermModifier>(out);
}

// The emulator's key for a key that produces no text of its own; VTERM_KEY_NONE otherwise.
VTermKey specialKey(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VTERM_KEY_TAB;
    case Qt::Key_Backspace: return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape: return VTERM_KEY_ESCAPE;
    case Qt::Key_Up: return VTERM_KEY_UP;
    case Qt::Key_Down: return VTERM_KEY_DOWN;
    case Qt::Key_Left: return VTERM_KEY_LEFT;
    case Qt::Key_Right: return VTERM_KEY_RIGHT;
    case Qt::Key_Insert: return VTERM_KEY_INS;
    case Qt::Key_Delete: return VTERM_KEY_DEL;
    case Qt::Key_Home: return VTERM_KEY_HOME;
    case Qt::Key_End: return VTERM_KEY_END;
    case Qt::Key_PageUp: return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<VTermKey>(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
  return VTERM_KEY_NONE;
}

}  // namespace

TerminalView::TerminalView(TerminalEmulator& emulator, TerminalController& controller, QWidget* parent)
    : QWidget(parent), emulator_(emulator), controller_(controller) {
  setObjectName("terminalView");
  font_.setFamilies(fontFamilies());
  font_.setPixelSize(static_cast<int>(kFontSize));
  font_.setStyleHint(QFont::Monospace);
  font_.setFixedPitch(true);
  const QFontMetricsF metrics(font_);
  cellWidth_ = metrics.horizontalAdvance(QChar('W'));
  cellHeight_ = kFontSize * kLineHeight;
  // Centres the font's height in the cell; the result is the distance from the cell's top to the
  // baseline.
  ascent_ = (cellHeight_ - metrics.height()) / 2 + metrics.ascent();
  setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAttribute(Qt::WA_InputMethodEnabled, true);
  paintLater_.setSingleShot(true);
  connect(&paintLater_, &QTimer::timeout, this, [this] { updateDamage(); });
  emulator_.requestFrame = [this] { requestPaint(); };
  controller_.onChanged = [this] { update(); };
}

// With 5 ms gone since the last paint, the timer waits 11 more. Before the first paint a whole
// frame counts as passed, so the wait is 0. Requests made while the timer runs are folded into it.
void TerminalView::requestPaint() {
  if (paintLater_.isActive()) return;
  const auto since = std::chrono::milliseconds(sincePaint_.isValid() ? sincePaint_.elapsed() : kFrame.count());
  paintLater_.start(since >= kFrame ? std::chrono::milliseconds(0) : kFrame - since);
}

void TerminalView::updateDamage() {
  const std::optional<TerminalEmulator::RowRange> rows = emulator_.takeDamage();
  if (!rows || scrollOffset_ != 0) {
    update();  // a frame asked for without a change, or lines scrolled back: all of it
    return;
  }
  // Rounding outwards covers rows with fractional edges: row 1 spans 15.6 to 31.2, so with a top
  // padding of 2 the update runs from 17 to 34. Damaged rows match rows of the view only while
  // nothing is scrolled back.
  const int top = padding_.top() + static_cast<int>(std::floor(rows->first * cellHeight_));
  const int bottom = padding_.top() + static_cast<int>(std::ceil((rows->last + 1) * cellHeight_));
  update(QRect(0, top, width(), bottom - top));
}

// The emulator and the controller are held by reference and have to outlive the view. Their
// callbacks capture it, so they are cleared here.
TerminalView::~TerminalView() {
  emulator_.requestFrame = nullptr;
  controller_.onChanged = nullptr;
}

void TerminalView::setPadding(QMargins padding) {
  if (padding == padding_) return;
  padding_ = padding;
  fit();
  update();
}

void TerminalView::resizeEvent(QResizeEvent*) { fit(); }

// Only whole cells count: a height of 600 less 2 + 2 of padding gives 596 / 15.6, so 38 rows. An
// empty area keeps the last size, and an unchanged grid does not reach the emulator.
void TerminalView::fit() {
  const QRect area = rect().marginsRemoved(padding_);
  if (area.width() <= 0 || area.height() <= 0 || cellWidth_ <= 0 || cellHeight_ <= 0) return;
  const int columns = std::max(1, static_cast<int>(std::floor(area.width() / cellWidth_)));
  const int rows = std::max(1, static_cast<int>(std::floor(area.height() / cellHeight_)));
  if (columns == fittedColumns_ && rows == fittedRows_) return;
  fittedColumns_ = columns;
  fittedRows_ = rows;
  emulator_.resize(columns, rows, cellWidth_, cellHeight_);
}

int TerminalView::firstShownLine() const {
  return std::max(0, emulator_.scrollbackLines() - scrollOffset_);
}

// Points outside the grid are moved to its edge. The column may equal viewWidth(), one past the
// last cell; the row needs a viewHeight() of at least 1.
CellPosition TerminalView::cellAt(QPointF point) const {
  const int row = static_cast<int>(std::floor((point.y() - padding_.top()) / cellHeight_));
  const int column = static_cast<int>(std::floor((point.x() - padding_.left()) / cellWidth_));
  return {firstShownLine() + std::clamp(row, 0, emulator_.viewHeight() - 1),
          std::clamp(column, 0, emulator_.viewWidth())};
}

void TerminalView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), rgb(kBackground, static_cast<int>(std::lround(255 * kBackgroundOpacity))));
  painter.setFont(font_);
  const int first = firstShownLine();
  const CellPosition cursor = emulator_.cursor();
  QFont bold = font_;
  bold.setBold(true);
  QFont italic = font_;
  italic.setItalic(true);
  // Only the rows the paint is for.
  const int firstRow = std::max(0, static_cast<int>(std::floor((event->rect().top() - padding_.top()) / cellHeight_)));
  const int lastRow = static_cast<int>(std::floor((event->rect().bottom() - padding_.top()) / cellHeight_));
  for (int row = firstRow; row < emulator_.viewHeight() && row <= lastRow; ++row) {
    const int line = first + row;
    if (line >= emulator_.totalLines()) break;
    const double top = padding_.top() + row * cellHeight_;
    for (int column = 0; column < emulator_.viewWidth(); ++column) {
      const TerminalCell cell = emulator_.cellAt(line, column);
      // A cell of width 0 draws nothing, while one of width 2 gets a box two columns wide.
      if (cell.width == 0) continue;
      const double left = padding_.left() + column * cellWidth_;
      const QRectF box(left, top, cellWidth_ * std::max<int>(1, cell.width), cellHeight_);
      uint32_t foreground = cell.foreground;
      uint32_t background = cell.background;
      bool paintBackground = !cell.defaultBackground;
      if (cell.reverse) {
        std::swap(foreground, background);
        // The swapped background is the former text colour, so it has to be painted even where the
        // cell had the default background.
        paintBackground = true;
      }
      if (paintBackground) painter.fillRect(box, rgb(background));
      // Filled before the character is drawn, so the highlight does not cover the text.
      if (controller_.contains({line, column})) painter.fillRect(box, rgb(kCursor, kCursorAlpha));
      if (cell.ch != 0 && cell.ch != U' ') {
        painter.setFont(cell.bold ? bold : cell.italic ? italic : font_);
        painter.setPen(rgb(foreground));
        const char32_t ch = cell.ch;
        painter.drawText(QPointF(left, top + ascent_), QString::fromUcs4(&ch, 1));
        if (cell.underline) painter.drawLine(QPointF(left, top + cellHeight_ - 1), QPointF(box.right(), top + cellHeight_ - 1));
      }
    }
  }
  if (emulator_.cursorVisible() && cursor.line >= first && cursor.line < first + emulator_.viewHeight()) {
    const QRectF box(padding_.left() + cursor.column * cellWidth_, padding_.top() + (cursor.line - first) * cellHeight_,
                     cellWidth_, cellHeight_);
    painter.fillRect(box, rgb(kCursor, kCursorAlpha));
  }
  painter.end();
  sincePaint_.start();
  emulator_.endFrame();
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  scrollOffset_ = 0;
  if (const VTermKey key = specialKey(event->key()); key != VTERM_KEY_NONE) {
    // Qt reports Shift+Tab as a key of its own, so the emulator is given Tab with Shift set.
    const bool backTab = event->key() == Qt::Key_Backtab;
    emulator_.keyboardKey(key, modifiersOf(backTab ? modifiers | Qt::ShiftModifier : modifiers, true));
    event->accept();
    return;
  }
  // The event's text for Ctrl+C is a control character, so the plain letter is sent with Ctrl as
  // its modifier instead.
  if (modifiers & Qt::ControlModifier && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
    emulator_.keyboardChar(U'a' + (event->key() - Qt::Key_A), modifiersOf(modifiers, false));
    event->accept();
    return;
  }
  const QString text = event->text();
  if (text.isEmpty()) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Ctrl is taken out because the text already shows its effect. toUcs4() joins surrogate pairs,
  // so an emoji of one code point is one call.
  for (char32_t ch : text.toUcs4()) emulator_.keyboardChar(ch, modifiersOf(modifiers & ~Qt::ControlModifier, false));
  event->accept();
}

// Keeps Tab for the terminal; Qt would otherwise use it to move the focus before keyPressEvent()
// sees it.
bool TerminalView::focusNextPrevChild(bool) { return false; }

void TerminalView::mousePressEvent(QMouseEvent* event) {
  const CellPosition cell = cellAt(event->position());
  if (event->button() == Qt::RightButton) {
    if (onSecondaryClick) onSecondaryClick(cell);
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton) {
    controller_.clearSelection();
    // The anchor is a buffer position, so it stays on its line when the wheel scrolls during a
    // drag.
    selectionAnchor_ = cell;
    selecting_ = true;
  }
  QWidget::mousePressEvent(event);
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  CellPosition cell = cellAt(event->position());
  // Moves within the anchor's cell set no selection, so a plain click only clears the old one.
  if (cell != selectionAnchor_) controller_.setSelection(selectionAnchor_, cell);
}

void TerminalView::wheelEvent(QWheelEvent* event) {
  // A delta of 120 scrolls 3 lines, with positive values going further back. The clamp stops at
  // the newest lines (0) and at the oldest one kept.
  const int steps = event->angleDelta().y() / 40;
  scrollOffset_ = std::clamp(scrollOffset_ + steps, 0, emulator_.scrollbackLines());
  update();
  event->accept();
}

}  // namespace terminal
