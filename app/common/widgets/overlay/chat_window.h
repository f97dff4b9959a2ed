#pragma once
// The floating chat window of a session: 250 x 350, dragged by its title bar, kept inside the page, its
// position remembered for the window kind.
#include <QLabel>
#include <QWidget>
#include <functional>

#include "common/widgets/overlay/draggable.h"
#include "engine/reactive.h"

namespace models {
class ChatModel;
}
namespace common {
class ActionIcon;
}

namespace widgets {

class ChatPage;

// A title bar that passes the pointer's drags to the drag handler.
class CustomAppBar : public QWidget {
 public:
  static constexpr int kHeight = 38;
  CustomAppBar(Draggable::DragHandler onPanUpdate, QWidget* content, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  Draggable::DragHandler onPanUpdate_;
  std::optional<QPointF> last_;
};

class DraggableChatWindow : public Draggable {
 public:
  DraggableChatWindow(models::ChatModel& model, QPointF chatInitPos, QWidget* parent = nullptr);
  ~DraggableChatWindow() override;

  // A press anywhere on the window.
  std::function<void()> onPointerDown;
  ChatPage* chatPage() const { return page_; }
  QWidget* titleGroup() const { return titleGroup_; }
  common::ActionIcon* closeButton() const { return close_; }
  // 1 while the chat window is active, 0.4 otherwise.
  double titleOpacity() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* build(QWidget* parent, DragHandler onPanUpdate);

  models::ChatModel& model_;
  ChatPage* page_ = nullptr;
  QWidget* titleGroup_ = nullptr;
  common::ActionIcon* close_ = nullptr;
  engine::Subscription activeWatch_;
};

}  // namespace widgets
