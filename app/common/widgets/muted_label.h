#pragma once
// A secondary text (a board's title, a tip): the look's text colour at half strength, made stronger where
// that would not read on the page, so it reads at 4.5:1 in both looks; it follows the window's look.
#include <QLabel>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace common {

class MutedLabel : public QLabel {
 public:
  MutedLabel(engine::Engine& window, const QString& text, int pixelSize, QWidget* parent = nullptr);

 private:
  void restyle();

  engine::Engine& window_;
  int pixelSize_;
  engine::Subscription themeSubscription_;
};

}  // namespace common
