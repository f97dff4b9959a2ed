#pragma once
// A scrolling list or wrapping grid of peer cards that builds a card only when it comes within a margin of
// the view, keeps it once built, and reports each built card's visible fraction when it changes.
#include <QAbstractScrollArea>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "common/widgets/peer_card.h"

class LazyPeerGrid : public QAbstractScrollArea {
 public:
  using Build = std::function<PeerCard*(const models::Peer& peer, QWidget* parent)>;
  using Visibility = std::function<void(const QString& key, double fraction)>;
  // Cards are built this far beyond the visible area.
  static constexpr int kBuildMargin = 100;

  LazyPeerGrid(Build build, Visibility visibility, QWidget* parent = nullptr);
  // The peers to show and the key of each card; cards of keys shown before are kept.
  void setPeers(std::vector<const models::Peer*> peers, std::function<QString(const models::Peer&)> key);
  void setLook(PeerUiType look);
  PeerUiType look() const { return look_; }
  // The size of one cell of a look; a list row's width is the view's.
  static QSize cellSize(PeerUiType look);
  int builtCount() const { return static_cast<int>(built_.size()); }
  PeerCard* cardAt(int index) const;
  int count() const { return static_cast<int>(peers_.size()); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int columns() const;
  QRect cellRect(int index) const;
  void relayout();

  Build build_;
  Visibility visibility_;
  PeerUiType look_ = PeerUiType::grid;
  std::vector<const models::Peer*> peers_;
  std::vector<QString> keys_;
  std::map<QString, PeerCard*> built_;
  std::map<QString, double> reported_;
};
