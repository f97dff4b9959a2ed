#pragma once
// An underlined text that runs its action when clicked, with a click cursor.
#include <QLabel>
#include <functional>

namespace common {

class LinkText : public QLabel {
 public:
  explicit LinkText(QWidget* parent = nullptr);
  void setOnPressed(std::function<void()> onPressed) { onPressed_ = std::move(onPressed); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onPressed_;
};

}  // namespace common
