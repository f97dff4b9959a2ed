#pragma once
// A small icon button beside a text (refresh, edit): its one-colour icon in a light grey that still reads at
// 3:1 on the page in both looks, in the look's full text colour while hovered; it follows the window's look.
#include <QToolButton>
#include <QTransform>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace common {

class MutedIconButton : public QToolButton {
 public:
  // icon: a name of peer_icons::icon, drawn size by size and turned by turn.
  MutedIconButton(engine::Engine& window, const QString& icon, int size, QTransform turn = {},
                  QWidget* parent = nullptr);
  bool hovered() const { return hovered_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void restyle();

  engine::Engine& window_;
  QString icon_;
  int size_;
  QTransform turn_;
  bool hovered_ = false;
  engine::Subscription themeSubscription_;
};

}  // namespace common
