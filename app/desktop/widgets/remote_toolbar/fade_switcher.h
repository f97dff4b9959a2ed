#pragma once
// A place of a menu whose content fades: in with ease-out when it appears (a child that gets a size, or a
// new child), out with ease-in when it is replaced, each over 220 ms.
#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

namespace remote_toolbar {

class FadeSwitcher : public QWidget {
 public:
  static constexpr int kDurationMs = 220;
  explicit FadeSwitcher(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return child_; }
  // Fades the shown child out and the new one in.
  void setChild(QWidget* child);
  // The shown child's opacity (1 when it does not fade).
  double opacity() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QWidget* child);
  bool hasContent() const;
  void fadeIn();

  QPointer<QWidget> child_;
  bool hadContent_ = false;
};

}  // namespace remote_toolbar
