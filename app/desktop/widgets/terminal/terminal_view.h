#pragma once
// TerminalView: paints an emulator's cells inside its padding (font, palette and 70 % background of the
// terminal theme, a block cursor, an I-beam pointer), fits the emulator to its area whenever the number of
// columns or rows changes, sends keys through the emulator's keyboard functions, selects with the left
// button and hands a right click to its owner. It paints at most once per frame (kFrame apart) and ends the
// emulator's frame after each paint; a paint covers only the rows that changed since the one before.
#include <QElapsedTimer>
#include <QFont>
#include <QMargins>
#include <QWidget>
#include <QTimer>
#include <chrono>
#include <functional>

#include "models/terminal_emulator.h"

namespace terminal {

class TerminalView : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kFrame{16};

  TerminalView(TerminalEmulator& emulator, TerminalController& controller, QWidget* parent = nullptr);
  ~TerminalView() override;

  void setPadding(QMargins padding);
  QMargins padding() const { return padding_; }
  double cellWidth() const { return cellWidth_; }
  double cellHeight() const { return cellHeight_; }
  const QFont& terminalFont() const { return font_; }
  // Lines scrolled back from the bottom of the buffer.
  int scrollOffset() const { return scrollOffset_; }
  std::function<void(CellPosition cell)> onSecondaryClick;

  // The cell under a point of the view, over the whole buffer.
  CellPosition cellAt(QPointF point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void fit();
  int firstShownLine() const;
  // A paint on the next turn, or once a frame has passed since the last one.
  void requestPaint();
  // Asks for the paint of the rows the emulator changed.
  void updateDamage();

  TerminalEmulator& emulator_;
  TerminalController& controller_;
  QFont font_;
  double cellWidth_ = 0;
  double cellHeight_ = 0;
  double ascent_ = 0;
  QMargins padding_{5, 2, 5, 2};
  int fittedColumns_ = 0;
  int fittedRows_ = 0;
  int scrollOffset_ = 0;
  CellPosition selectionAnchor_;
  bool selecting_ = false;
  QElapsedTimer sincePaint_;
  QTimer paintLater_;
};

}  // namespace terminal
