#pragma once
// The row of peer tabs: an icon per shown tab, the current one underlined; a tap picks a tab, a drag
// moves it (reported as the old position and the new one counted before the tab is taken out), and a
// right click opens the visibility menu.
#include <QWidget>
#include <functional>
#include <vector>

namespace engine {
class Engine;
}

class PeerTabSwitchBar : public QWidget {
 public:
  static constexpr int kTabWidth = 40;
  struct Handlers {
    std::function<void(int tab)> tap;  // none: tabs cannot be picked
    std::function<void(int oldPosition, int newPosition)> reorder;
    std::function<void(QPoint globalPosition)> rightClick;
  };
  PeerTabSwitchBar(engine::Engine& window, Handlers handlers, QWidget* parent = nullptr);
  void setTabs(std::vector<int> tabs, int current);
  const std::vector<int>& tabs() const { return tabs_; }
  QRect tabRect(int position) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int positionAt(QPoint point) const;

  engine::Engine& window_;
  Handlers handlers_;
  std::vector<int> tabs_;
  int current_ = 0;
  int hovered_ = -1;
  int pressed_ = -1;
  QPoint pressPoint_;
  bool dragging_ = false;
};

// A right click anywhere on the widget opens the visibility menu.
void listenForVisibilityMenu(QWidget* widget, std::function<void(QPoint globalPosition)> open);
