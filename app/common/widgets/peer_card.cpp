/*
 * Draws one peer as a card, works out where its parts stand, and turns mouse gestures into a
 * selection, a menu or a session. The rect methods compute their results afresh from the widget's
 * size, the peer and the window's look, so painting, hover texts and presses start from the same
 * geometry and a repaint is enough after a change. The look and a cached option are shared by the
 * cards of a window through its globals. A press on the menu button stores the anchor that the
 * release then uses; a double-click goes to connectInPeerTab, as do the menu's session entries.
 */
#include "common/widgets/peer_card.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <optional>

#include "common/common.h"
#include "common/connect.h"
#include "common/formatter/id_formatter.h"
#include "common/formatting.h"
#include "models/global_ffi.h"
#include "common/widgets/address_book/tag_painter.h"
#include "common/widgets/hover_tooltip.h"
#include "common/widgets/peer_card_menu.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/peer_icons.h"
#include "common/widgets/peers_view_controls.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/ab_model.h"
#include "models/model.h"
#include "models/peer_tab_model.h"
#include "models/platform_model.h"

using models::Peer;
using models::PeerTabIndex;

namespace peer_card {

namespace {

struct CardGlobals {
  engine::Observable<PeerUiType> look{PeerUiType::grid};
  // Empty until first asked for, which keeps "not asked yet" apart from a stored false.
  std::optional<bool> hideUsername;
};

}  // namespace

engine::Observable<PeerUiType>& peerCardUiType(engine::Engine& window) { return window.global<CardGlobals>().look; }

// Only the exact answer "Y" hides the names. The answer is kept for the window, so a later change
// of the option does not reach its cards.
bool hideUsernameOnCard(engine::Engine& window) {
  auto& globals = window.global<CardGlobals>();
  if (!globals.hideUsername) {
    globals.hideUsername = models::platformFFI(window).ffiBind().mainGetBuildinOption("hide-username-on-card") == "Y";
  }
  return *globals.hideUsername;
}

QString title(const Peer& peer) { return peer.alias.isEmpty() ? id_formatter::formatID(peer.id) : peer.alias; }

QString nameLine(engine::Engine& window, const Peer& peer) {
  if (hideUsernameOnCard(window)) return peer.hostname;
  // The "@" needs both parts: "ann" and "pc" give "ann@pc", a missing user name gives "pc", and
  // two empty parts give an empty line.
  const bool both = !peer.username.isEmpty() && !peer.hostname.isEmpty();
  return peer.username + (both ? "@" : "") + peer.hostname;
}

bool showNote(const Peer& peer, PeerTabIndex tab) {
  return (tab == PeerTabIndex::ab || tab == PeerTabIndex::group) && !peer.note.isEmpty();
}

QColor platformColor(const Peer& peer) {
  // fromRgba keeps the alpha byte that fromRgb would drop; paintGrid counts on it when it blends
  // this colour with the page before judging contrast.
  return QColor::fromRgba(common::str2color((peer.id + peer.platform).toStdString(), 127));
}

QString tagsTooltip(engine::Engine& window, const Peer& peer) {
  const QStringList names = peer.tagNames();
  if (names.isEmpty()) return {};
  return QString::fromStdString(common::translate(window, "Tags")) + ": " + names.join(", ");
}

QColor onlineColor(bool online) { return online ? QColor(0xFF4CAF50) : QColor(0xFFF5853B); }

std::vector<QColor> tagColors(engine::Engine& window, const Peer& peer) {
  const QStringList names = peer.tagNames();
  const models::AbModel& ab = *models::globalFFI(window).abModel;
  std::vector<QColor> colors;
  // A peer with 30 tags yields 25 colours, one with 3 yields 3. The explicit qsizetype is needed
  // because std::min cannot deduce one type from the size and the int literal.
  for (qsizetype i = 0; i < std::min<qsizetype>(names.size(), 25); ++i) {
    colors.push_back(QColor::fromRgba(ab.getCurrentAbTagColor(names[i].toStdString())));
  }
  return colors;
}

bool shouldBuildPasswordIcon(engine::Engine& window, const Peer& peer) {
  models::FFI& ffi = models::globalFFI(window);
  // This asks the tab model which tab is current, not the card which tab it was made for.
  return ffi.peerTabModel->currentTab() == static_cast<int>(PeerTabIndex::ab) && !ffi.abModel->current().isPersonal() &&
         !peer.password.isEmpty();
}

// The peer is taken by value because the coroutine can suspend below and still needs it
// afterwards, when the caller's object may have changed.
QCoro::Task<> connectInPeerTab(engine::Engine& window, QWidget* context, Peer peer, PeerTabIndex tab,
                               SessionKind kind) {
  auto alive = engine::guard(window);
  common::ConnectOptions options{.isFileTransfer = kind.isFileTransfer,
                                 .isViewCamera = kind.isViewCamera,
                                 .isTerminal = kind.isTerminal,
                                 .isTcpTunneling = kind.isTcpTunneling,
                                 .password = std::string(),
                                 .isSharedPassword = false,
                                 .connToken = std::nullopt};
  if (tab == PeerTabIndex::ab) {
    if (!peer.alias.isEmpty()) {
      // The core's own alias is filled from the address book, never overwritten.
      auto& core = models::platformFFI(window).ffiBind();
      const std::string id = peer.id.toStdString();
      const std::string coreAlias = co_await alive(core.mainGetPeerOption(id, "alias"));
      if (coreAlias.empty()) co_await alive(core.mainSetPeerAlias(id, peer.alias.toStdString()));
    }
    // The book is read only after the waits above, so the password and the shared flag come from
    // the book that is current at this point, not at the click.
    const models::AbModel& ab = *models::globalFFI(window).abModel;
    if (!ab.current().isPersonal()) {
      std::string password = peer.password.toStdString();
      if (password.empty()) password = ab.getdefaultSharedPassword().value_or("");
      // The flag must be set before the move on the next line empties the local string. With no
      // peer password and the book default "abc", "abc" goes out flagged as shared; with neither,
      // the password stays empty and the flag false.
      options.isSharedPassword = !password.empty();
      options.password = std::move(password);
    }
  }
  engine::spawn(common::connect(window, context, peer.id.toStdString(), options));
}

}  // namespace peer_card

namespace {

constexpr QRgb kAccent = 0xFF489DFA;
// The bottom bar of a grid card, which holds the dot, the title and the menu button. dotRect
// writes the same 44 as a literal, so the two change together.
constexpr int kGridBarHeight = 44;
// Over the readable 4.5:1, so that the thin strokes of the small card texts keep it after smoothing.
constexpr double kCardTextContrast = 5.0;
constexpr std::chrono::milliseconds kHoverTextWait{1000};

QFont pixelFont(QFont font, int size) {
  font.setPixelSize(size);
  return font;
}

using models::tabModel;

// The window's look; the widgets' palettes are the style sheet's, which keeps the light look's fills.
const common::ThemeData& lookOf(engine::Engine& window) {
  // The mode is looked up on each call, so a repaint picks up a changed theme without the card
  // storing anything.
  return common::MyTheme::themeOf(common::MyTheme::shell(window).mode.get());
}

// The text is shortened with the metrics of the painter's current font, so the font must be set
// before the call or the cut falls in the wrong place.
void drawElided(QPainter& painter, const QRect& rect, const QString& text, int flags) {
  painter.drawText(rect, flags, painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
}

// Leaves the painter without a pen and with the dot's brush, so the callers set a pen again before
// they draw text. The dot is 6 wide; dotRect puts a box of 12 around the same centre to make it
// easier to hover.
void drawDot(QPainter& painter, QPoint centre, bool online) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(peer_card::onlineColor(online));
  painter.drawEllipse(centre, 3, 3);
}

}  // namespace

PeerCard::PeerCard(engine::Engine& window, Peer peer, PeerTabIndex tab, QWidget* parent)
    : QWidget(parent), window_(window), peer_(std::move(peer)), tab_(tab) {
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  new common::HoverToolTip(this, kHoverTextWait, [this](QPoint at) { return toolTipAt(at); });
  // Until a press on "more" replaces it, the anchor is the root window's own rectangle, whose top
  // left corner then places the menu.
  if (QWidget* top = window.rootWidget()) menuAnchor_ = top->rect();
  lookSubscription_ = peer_card::peerCardUiType(window).listen([this] { update(); });
  // The selection boxes depend on the tab model, so each of its notifications repaints the card.
  tabModelSubscription_ = tabModel(window).listen([this] { update(); });
}

void PeerCard::setPeer(Peer peer) {
  peer_ = std::move(peer);
  update();
}

QRect PeerCard::moreRect() const {
  // The button is 28 square and ends 8 from the right and bottom edges, which also centres it in
  // the bar of 44: 8 above, 28, 8 below.
  if (peer_card::peerCardUiType(window_).get() == PeerUiType::grid) return QRect(width() - 36, height() - 36, 28, 28);
  return QRect(width() - 32, (height() - 28) / 2, 28, 28);
}

QRect PeerCard::dotRect() const {
  if (peer_card::peerCardUiType(window_).get() == PeerUiType::grid) return QRect(8, height() - 44 + 16, 12, 12);
  return QRect(47, height() / 2 - 14, 12, 12);
}

// Icon, name line and note stand centred in the platform area; with a note the block is tightened to fit.
int PeerCard::gridTextGap() const { return peer_card::showNote(peer_, tab_) ? 2 : 4; }

// Halves the free height around the block of icon, name and note. On a card 140 high the area is
// 96: without a note the block counts 76 and the icon starts at 10; with one it counts 60 + 16 + 2
// + 14 = 92 and starts at 2. On lower cards the top stops at 6, or at 0 with a note.
int PeerCard::gridIconTop() const {
  const int areaHeight = height() - kGridBarHeight;
  const bool note = peer_card::showNote(peer_, tab_);
  const int blockHeight = 60 + 16 + (note ? gridTextGap() + 14 : 0);
  return std::max(note ? 0 : 6, (areaHeight - blockHeight) / 2);
}

QRect PeerCard::rowSecondLine() const {
  // The text ends where paintRow begins to draw the menu button, 36 from the right edge.
  const int textLeft = 50, textRight = width() - 36;
  // Starts just below the middle and ends about 2 above the bottom edge: a row 42 high gives a top
  // of 22 and a height of 18.
  return QRect(textLeft, height() / 2 + 1, textRight - textLeft, height() / 2 - 3);
}

QRect PeerCard::titleRect() const {
  if (peer_card::peerCardUiType(window_).get() == PeerUiType::grid) {
    // The left 25 clears the dot and the right 44 clears the menu button, which starts 36 from the
    // edge.
    return QRect(25, height() - kGridBarHeight, width() - 25 - 44, kGridBarHeight);
  }
  const int textLeft = 50, textRight = width() - 36;
  return QRect(textLeft + 14, 2, textRight - textLeft - 14, height() / 2 - 2);
}

QRect PeerCard::nameRect() const {
  if (peer_card::peerCardUiType(window_).get() == PeerUiType::grid) return QRect(8, gridIconTop() + 60 + gridTextGap(), width() - 16, 16);
  const QRect second = rowSecondLine();
  if (!peer_card::showNote(peer_, tab_)) return second;
  const int advance = QFontMetrics(pixelFont(font(), 11)).horizontalAdvance(peer_card::nameLine(window_, peer_));
  return QRect(second.left(), second.top(), std::min(advance, second.width() / 2), second.height());
}

QRect PeerCard::noteRect() const {
  // The empty rectangle contains no point, so toolTipAt passes over a note that is not shown.
  if (!peer_card::showNote(peer_, tab_)) return {};
  const PeerUiType look = peer_card::peerCardUiType(window_).get();
  if (look == PeerUiType::grid) return QRect(8, nameRect().bottom() + 1, width() - 16, 14);
  const int indent = look == PeerUiType::list ? 32 : 4;
  // Only the left edge moves, so the note takes what the name leaves. After a name 80 wide that
  // starts at 50, the note begins at 162 in the list look and at 134 on a small tile.
  return rowSecondLine().adjusted(nameRect().width() + indent, 0, 0, 0);
}

QString PeerCard::toolTipAt(QPoint point) const {
  if (dotRect().contains(point)) {
    return QString::fromStdString(common::translate(window_, peer_.online ? "Online" : "Offline"));
  }
  if (noteRect().contains(point)) return peer_.note;
  if (nameRect().contains(point)) {
    const QString name = peer_card::nameLine(window_, peer_);
    // An empty name line falls through to the tags, like a point outside the three rectangles.
    if (!name.isEmpty()) return name;
  }
  return peer_card::tagsTooltip(window_, peer_);
}

void PeerCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const PeerUiType look = peer_card::peerCardUiType(window_).get();
  look == PeerUiType::grid ? paintGrid(painter) : paintRow(painter);
  paintMarks(painter, look);
  // The outline comes last so that no fill covers it. Its pen is 2 wide and centred on the path,
  // so the path is moved in by 1 to keep the whole stroke inside the widget.
  if (hovered_) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(lookOf(window_).accent, 2));
    const int radius = look == PeerUiType::grid ? 16 : 5;
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
  }
}

void PeerCard::paintGrid(QPainter& painter) {
  const int barHeight = kGridBarHeight;
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()), 14, 14);
  // The clip gives the two plain rectangle fills below the card's rounded corners.
  painter.setClipPath(card);
  const QRect area(0, 0, width(), height() - barHeight);
  // The peer's colour as it shows on the page, deepened where the white name line would not read on it.
  const QColor nameColour(255, 255, 255, 178);
  // Contrast can only be judged against an opaque colour, so the translucent platform colour is
  // first blended with the page. The result is also the background against which the note's colour
  // is chosen.
  const QColor areaColour =
      common::darkenedUnder(common::composited(peer_card::platformColor(peer_), lookOf(window_).pageBackground), nameColour,
                            kCardTextContrast);
  painter.fillRect(area, areaColour);
  painter.fillRect(QRect(0, area.bottom() + 1, width(), barHeight), lookOf(window_).card);
  const QPixmap icon = common::getPlatformImage(peer_.platform, 60);
  painter.drawPixmap((width() - 60) / 2, gridIconTop(), icon);
  QFont font = painter.font();
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(nameColour);
  drawElided(painter, nameRect(), peer_card::nameLine(window_, peer_), Qt::AlignCenter);
  if (peer_card::showNote(peer_, tab_)) {
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(common::readableText(QColor(255, 255, 255, 97), areaColour, kCardTextContrast));
    drawElided(painter, noteRect(), peer_.note, Qt::AlignCenter);
  }
  const int barTop = area.bottom() + 1;
  drawDot(painter, QPoint(14, barTop + barHeight / 2), peer_.online);
  font.setPixelSize(14);
  painter.setFont(font);
  painter.setPen(lookOf(window_).text());
  drawElided(painter, titleRect(), peer_card::title(peer_),
             Qt::AlignVCenter | Qt::AlignLeft);
  painter.setClipping(false);
  paintMoreOrBox(painter, moreRect());
}

void PeerCard::paintRow(QPainter& painter) {
  QPainterPath left, right;
  left.addRoundedRect(QRectF(0, 0, 47, height()), 5, 5);
  right.addRoundedRect(QRectF(37, 0, width() - 37, height()), 5, 5);
  painter.fillPath(right, lookOf(window_).card);
  // The strip is 47 wide with a corner radius of 5, so cutting it at 42 removes its right corners
  // and leaves a straight edge. The card fill begins at 37, which puts its own left corners under
  // the strip.
  painter.setClipRect(QRect(0, 0, 42, height()));
  painter.fillPath(left, peer_card::platformColor(peer_));
  painter.setClipping(false);
  painter.drawPixmap(6, (height() - 30) / 2, common::getPlatformImage(peer_.platform, 30));
  const int textLeft = 50;
  drawDot(painter, QPoint(textLeft + 3, height() / 2 - 8), peer_.online);
  QFont font = painter.font();
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(lookOf(window_).text());
  drawElided(painter, titleRect(), peer_card::title(peer_),
             Qt::AlignBottom | Qt::AlignLeft);
  font.setPixelSize(11);
  painter.setFont(font);
  QColor grey = lookOf(window_).text();
  grey.setAlphaF(0.6);
  painter.setPen(common::readableText(grey, lookOf(window_).card, kCardTextContrast));
  const QString name = peer_card::nameLine(window_, peer_);
  drawElided(painter, nameRect(), name, Qt::AlignTop | Qt::AlignLeft);
  if (peer_card::showNote(peer_, tab_)) drawElided(painter, noteRect(), peer_.note, Qt::AlignTop | Qt::AlignLeft);
  paintMoreOrBox(painter, moreRect().translated(-4, 0));
}

void PeerCard::paintMarks(QPainter& painter, PeerUiType look) {
  const bool grid = look == PeerUiType::grid;
  if (peer_card::shouldBuildPasswordIcon(window_, peer_)) {
    const int size = grid ? 12 : 6;
    painter.drawPixmap(grid ? QPoint(12, 4) : QPoint(1, 1), peer_icons::icon("key", size, Qt::white));
  }
  const std::vector<QColor> colors = peer_card::tagColors(window_, peer_);
  if (colors.empty()) return;
  // The translation must not outlast the tags, since paintEvent draws the hover outline with the
  // same painter afterwards.
  painter.save();
  painter.translate(grid ? QPointF(width() - 12, 4) : QPointF(width() - 10, 2));
  address_book::TagPainter(colors, grid ? 4 : 3).paint(painter, size());
  painter.restore();
}

// The same place holds the menu button or, during multi-selection, the check box. The button is
// full strength only with the pointer on it; otherwise its icon is half transparent.
void PeerCard::paintMoreOrBox(QPainter& painter, const QRect& rect) {
  models::PeerTabModel& model = tabModel(window_);
  if (!model.multiSelection()) {
    const bool overMore = hovered_ && rect.contains(mapFromGlobal(QCursor::pos()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(overMore ? lookOf(window_).pageBackground : lookOf(window_).card);
    painter.drawEllipse(rect);
    QColor colour = lookOf(window_).text();
    if (!overMore) colour.setAlphaF(0.5);
    painter.drawPixmap(rect.center() - QPoint(8, 8), peer_icons::icon("more", 18, colour));
    return;
  }
  const bool selected = model.isPeerSelected(peer_.id);
  const QRect box = QRect(0, 0, 18, 18).translated(rect.center() - QPoint(9, 9));
  // While Shift is held, a thin frame 3 outside the box marks the peer that was selected last.
  if (model.shiftHeld() && model.lastSelectedId() == peer_.id) {
    painter.setPen(QPen(QColor::fromRgba(kAccent), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(-3, -3, 3, 3));
  }
  painter.setPen(QPen(selected ? QColor::fromRgba(kAccent) : lookOf(window_).text(), 2));
  painter.setBrush(selected ? QColor::fromRgba(kAccent) : QColor(Qt::transparent));
  painter.drawRoundedRect(box, 2, 2);
  if (selected) {
    painter.setPen(QPen(Qt::white, 2));
    painter.drawPolyline(QPolygon({box.topLeft() + QPoint(4, 9), box.topLeft() + QPoint(8, 13), box.topLeft() + QPoint(14, 5)}));
  }
}

void PeerCard::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void PeerCard::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

// Each press decides the flag anew, so a press elsewhere or with another button clears it. During
// multi-selection it stays false, because a check box stands there, and the release then selects
// the peer.
void PeerCard::mousePressEvent(QMouseEvent* event) {
  pressedOnMore_ = event->button() == Qt::LeftButton && !tabModel(window_).multiSelection() &&
                   moreRect().contains(event->position().toPoint());
  if (pressedOnMore_) {
    const QPoint at = window()->mapFromGlobal(event->globalPosition().toPoint());
    menuAnchor_ = QRect(at, QSize(0, 0));
  }
}

void PeerCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // What counts is where the press was: the menu opens even if the pointer has left the button by
  // now, and the peer is not selected.
  if (pressedOnMore_) {
    pressedOnMore_ = false;
    engine::spawn(showPeerMenu());
    return;
  }
  tabModel(window_).select(peer_);
}

// Qt sends this in place of the second press, so the first click has already run through
// mouseReleaseEvent and selected the peer when the session starts.
void PeerCard::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || tabModel(window_).multiSelection()) return;
  engine::spawn(peer_card::connectInPeerTab(window_, this, peer_, tab_));
}

QCoro::Task<> PeerCard::showPeerMenu() {
  // Building the menu waits for answers from the core, and both the card and the window are used
  // after that, so the guard covers the two.
  auto alive = engine::guard(this, window_);
  const popup_menu::MenuEntries entries = co_await alive(peer_card_menu::buildMenuItems(window_, this, peer_, tab_));
  // The anchor is kept in the window's coordinates and turned into a screen position only now, so
  // it follows a window that moved while the entries were being built.
  peer_tab_page::openEntriesMenu(window_, entries, window()->mapToGlobal(menuAnchor_.topLeft()), 8);
}
