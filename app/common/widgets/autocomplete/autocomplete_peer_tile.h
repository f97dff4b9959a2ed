#pragma once
// One suggestion row of the ID field, 42 high: the platform box in the peer's colour, then the online dot, the
// title (the alias with the raw ID behind it, or the ID in display form) and the name line; the tag marks near the
// top right corner. A press anywhere on the row takes the suggestion.
#include <QLabel>
#include <QWidget>
#include <functional>
#include <vector>

#include "models/peer_model.h"

namespace engine {
class Engine;
}

class AutocompletePeerTile : public QWidget {
 public:
  AutocompletePeerTile(engine::Engine& window, models::Peer peer, std::function<void()> onSelect,
                       QWidget* parent = nullptr);
  const models::Peer& peer() const { return peer_; }
  // The title as shown (cut to its width), the raw ID in parentheses (empty without alias) and the name line.
  QString titleText() const { return titleLabel_->text(); }
  QString idText() const { return rawId_->text(); }
  QString nameText() const { return name_->text(); }
  // The current address book's colours of the first 25 tags, drawn near the top right corner.
  const std::vector<QColor>& tagColors() const { return tagColors_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  engine::Engine& window_;
  models::Peer peer_;
  std::function<void()> onSelect_;
  QString title_;
  std::vector<QColor> tagColors_;
  QLabel* titleLabel_ = nullptr;
  QLabel* rawId_ = nullptr;
  QLabel* name_ = nullptr;
};
