#pragma once
// ActionIcon: the square icon button of a title bar; AddButton: its form that brings the main window to the
// front for a new connection.
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "common/widgets/title_bar_glyphs.h"
#include "engine/engine.h"
#include "engine/reactive.h"


namespace common {

struct ActionIconOptions {
  std::string message;  // tooltip text key; empty: none
  Glyph icon = Glyph::add;
  std::function<void()> onTap;                     // none: inert, grey icon
  std::function<void(QPoint globalPos)> onTapDown;  // the press position
  bool isClose = false;
  int iconSize = 12;
  int boxSize = 27;
};

class ActionIcon : public QWidget {
 public:
  ActionIcon(engine::Engine& window, ActionIconOptions options, QWidget* parent = nullptr);

  const std::string& message() const { return options_.message; }
  // The translated tooltip; empty without a message.
  QString tooltipText() const;
  engine::Observable<bool> hover{false};

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointer<engine::Engine> window_;  // null once the window is gone
  ActionIconOptions options_;
  engine::Subscription hoverRepaint_;
  uint64_t restingSince_ = 0;  // counts pointer entries, so an old tooltip timer knows it is stale
  bool pressed_ = false;
};

// "New Connection": calls the main window's "main_window_on_top".
ActionIcon* addButton(engine::Engine& window, QWidget* parent = nullptr);

}  // namespace common
