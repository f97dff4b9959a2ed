/*
 * Lays out peers as a list or wrapping grid while creating cards lazily. Changes of peers, look,
 * size or scroll position all end in relayout, which updates the scroll range, builds cards near
 * the view, moves the built ones and reports changed visibility. Cards and their last reported
 * fractions are stored by key, so a card survives reordering and is deleted once its key leaves
 * the list. The peer pointers are kept, so the peers must stay valid until the next setPeers.
 */
#include "common/widgets/lazy_peer_grid.h"

#include <QScrollBar>
#include <set>

namespace {

constexpr int kSpacing = 12;

}  // namespace

LazyPeerGrid::LazyPeerGrid(Build build, Visibility visibility, QWidget* parent)
    : QAbstractScrollArea(parent), build_(std::move(build)), visibility_(std::move(visibility)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(20);
}

QSize LazyPeerGrid::cellSize(PeerUiType look) {
  switch (look) {
    case PeerUiType::grid: return {220, 140};
    case PeerUiType::tile: return {220, 42};
    case PeerUiType::list: return {0, 45};
  }
  return {};
}

int LazyPeerGrid::columns() const {
  if (look_ == PeerUiType::list) return 1;
  // The last column needs no gap after it, hence the added spacing: a 700 pixel view in grid look
  // gives 712 / 232 = 3 columns.
  return std::max(1, (viewport()->width() + kSpacing) / (cellSize(look_).width() + kSpacing));
}

QRect LazyPeerGrid::cellRect(int index) const {
  const int cols = columns();
  const QSize cell = cellSize(look_);
  const int width = look_ == PeerUiType::list ? viewport()->width() : cell.width();
  const int row = index / cols, column = index % cols;
  return QRect(column * (width + kSpacing), row * (cell.height() + kSpacing), width, cell.height());
}

PeerCard* LazyPeerGrid::cardAt(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  auto it = built_.find(keys_[index]);
  return it == built_.end() ? nullptr : it->second;
}

void LazyPeerGrid::setPeers(std::vector<const models::Peer*> peers, std::function<QString(const models::Peer&)> key) {
  peers_ = std::move(peers);
  keys_.clear();
  keys_.reserve(peers_.size());
  std::set<QString> wanted;
  for (const models::Peer* peer : peers_) {
    keys_.push_back(key(*peer));
    wanted.insert(keys_.back());
  }
  // Forgetting the reported fraction with the card makes a later card of the same key report
  // afresh.
  for (auto it = built_.begin(); it != built_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    delete it->second;
    reported_.erase(it->first);
    it = built_.erase(it);
  }
  for (size_t i = 0; i < peers_.size(); ++i) {
    if (auto it = built_.find(keys_[i]); it != built_.end()) it->second->setPeer(*peers_[i]);
  }
  relayout();
}

void LazyPeerGrid::setLook(PeerUiType look) {
  if (look == look_) return;
  look_ = look;
  relayout();
}

void LazyPeerGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// The deltas are ignored because relayout places every built card from the scroll bar's absolute
// value.
void LazyPeerGrid::scrollContentsBy(int, int) { relayout(); }

void LazyPeerGrid::relayout() {
  const int rows = (count() + columns() - 1) / columns();
  const int contentHeight = rows == 0 ? 0 : rows * (cellSize(look_).height() + kSpacing) - kSpacing;
  verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  // Read after setRange, which may have clamped the value to a shorter content.
  const int top = verticalScrollBar()->value();
  const QRect view(0, top, viewport()->width(), viewport()->height());
  const QRect buildArea = view.adjusted(0, -kBuildMargin, 0, kBuildMargin);
  std::vector<std::pair<QString, double>> changes;
  for (int i = 0; i < count(); ++i) {
    const QRect cell = cellRect(i);
    PeerCard* card = cardAt(i);
    if (!card) {
      if (!cell.intersects(buildArea)) continue;
      card = build_(*peers_[i], viewport());
      built_[keys_[i]] = card;
      card->show();
    }
    card->setGeometry(cell.translated(0, -top));
    const QRect seen = cell.intersected(view);
    const double fraction = seen.isEmpty() ? 0.0 : double(seen.width()) * seen.height() / (double(cell.width()) * cell.height());
    auto last = reported_.find(keys_[i]);
    // A new card is reported even at 0, as when it lies in the margin outside the view.
    if (last == reported_.end() || last->second != fraction) {
      reported_[keys_[i]] = fraction;
      changes.emplace_back(keys_[i], fraction);
    }
  }
  // Reported after the loop, so the callback runs once all cards are in place.
  for (const auto& [key, fraction] : changes) visibility_(key, fraction);
}
