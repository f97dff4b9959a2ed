#pragma once
// The empty state of the job list and of the transfer log: a rounded card in the card colour holding, centred,
// the transfer picture above "No transfers in progress" in the tab bar's label colour, slightly enlarged.
#include <QWidget>

namespace engine {
class Engine;
}

namespace desktop {

class NoTransfersCard : public QWidget {
 public:
  static constexpr int kRadius = 15;

  explicit NoTransfersCard(engine::Engine& window, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  engine::Engine& window_;
};

}  // namespace desktop
