#pragma once
// A peer card: one peer of a peer tab, drawn in the window's look (big tiles, small tiles or list rows),
// with the platform area, title, name line, note, online dot, "more" button or selection box, and the
// gestures that select the peer or start a session with it.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"

namespace engine {
class Engine;
}

enum class PeerUiType { grid = 0, tile = 1, list = 2 };

namespace peer_card {

// The window's look of every card; grid at first.
engine::Observable<PeerUiType>& peerCardUiType(engine::Engine& window);
// The built-in option "hide-username-on-card", asked once per window.
bool hideUsernameOnCard(engine::Engine& window);

// The alias, or the ID in display form.
QString title(const models::Peer& peer);
// "user@host", or the host alone while user names are hidden.
QString nameLine(engine::Engine& window, const models::Peer& peer);
// Only the address-book and group tabs show notes.
bool showNote(const models::Peer& peer, models::PeerTabIndex tab);
QColor platformColor(const models::Peer& peer);
// "Tags: a, b", or empty.
QString tagsTooltip(engine::Engine& window, const models::Peer& peer);
// The online dot's colour.
QColor onlineColor(bool online);
// The current book's colours of the peer's first 25 tags.
std::vector<QColor> tagColors(engine::Engine& window, const models::Peer& peer);
// The key mark: a peer with a password in a shared book, while the address-book tab is current.
bool shouldBuildPasswordIcon(engine::Engine& window, const models::Peer& peer);

struct SessionKind {
  bool isFileTransfer = false;
  bool isViewCamera = false;
  bool isTcpTunneling = false;
  bool isTerminal = false;
};
// Starts the session with the peer through common::connect, without waiting for it. From a shared book the
// peer's password, else the book's default, goes as a shared password.
QCoro::Task<> connectInPeerTab(engine::Engine& window, QWidget* context, models::Peer peer, models::PeerTabIndex tab,
                               SessionKind kind = {});

}  // namespace peer_card

class PeerCard : public QWidget {
 public:
  PeerCard(engine::Engine& window, models::Peer peer, models::PeerTabIndex tab, QWidget* parent = nullptr);
  void setPeer(models::Peer peer);
  const models::Peer& peer() const { return peer_; }
  models::PeerTabIndex tab() const { return tab_; }
  bool hovered() const { return hovered_; }
  // Where the "more" button stands, in the card's coordinates.
  QRect moreRect() const;
  // Where the menu opens: the last press on "more", else the whole window.
  QRect menuAnchor() const { return menuAnchor_; }
  // Where the online dot, the title, the name line and the note (empty when not shown) stand, in the card's
  // coordinates.
  QRect dotRect() const;
  // Where the platform's icon stands: on the coloured area of a grid card, on the coloured strip of a row.
  QRect iconRect() const;
  QRect titleRect() const;
  QRect nameRect() const;
  QRect noteRect() const;
  // The hover text at a point, shown after a second at rest: the dot's state, the whole name line or note,
  // elsewhere the tags.
  QString toolTipAt(QPoint point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Opens the menu of the card's kind at the anchor, built from the state at this moment.
  QCoro::Task<> showPeerMenu();
  void paintGrid(QPainter& painter);
  void paintRow(QPainter& painter);
  void paintMoreOrBox(QPainter& painter, const QRect& rect);
  void paintMarks(QPainter& painter, PeerUiType look);
  // The top of the grid card's icon; the name line and note follow it.
  int gridTextGap() const;
  int gridIconTop() const;
  // The row's second line: the name line, and the note behind it when shown.
  QRect rowSecondLine() const;

  engine::Engine& window_;
  models::Peer peer_;
  models::PeerTabIndex tab_;
  bool hovered_ = false;
  bool pressedOnMore_ = false;
  QRect menuAnchor_;
  engine::Subscription lookSubscription_;
  engine::Subscription tabModelSubscription_;
};
