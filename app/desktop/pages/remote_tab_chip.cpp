/*
 * Builds the widget shown in a session tab and paints the two-window tab icon. A single check at
 * the call decides between a plain row and a RemoteTabChip, depending on whether the key's
 * connection kind is registered. The chip subscribes to the peer's shared state, and its refresh()
 * reads that state again to update the icon, the tooltip, the badge box and valid_. That flag then
 * decides whether a right press reaches the menu callback.
 */
#include "desktop/pages/remote_tab_chip.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QSvgRenderer>

#include "common/common.h"
#include "common/connection_text.h"
#include "common/shared_state.h"
#include "common/widgets/unread_badge.h"

namespace desktop {

namespace {

constexpr int kConnectionIconSize = 16;

// A resource that cannot be opened gives a null pixmap, which leaves the label without a picture.
// The transparent fill is needed because a new QPixmap holds undefined pixels.
QPixmap svgPixmap(const QString& resource, int size) {
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QSvgRenderer renderer(file.readAll());
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, size, size));
  return pixmap;
}

}  // namespace

QIcon desktopWindowsIcon(bool sharp) {
  constexpr int kSide = 48;
  QPixmap pixmap(kSide, kSide);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink(Qt::black);
  auto window = [&](QRectF frame) {
    if (sharp) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(ink);
      painter.drawRect(frame);
    } else {
      painter.setPen(QPen(ink, 4));
      painter.setBrush(Qt::NoBrush);
      // The pen is 4 wide and centred on the path, so the inset of 2 keeps the stroke inside the
      // frame: the 30 by 24 frame at (4, 6) is drawn as 26 by 20 at (6, 8), and its ink still ends
      // at x 34.
      painter.drawRect(frame.adjusted(2, 2, -2, -2));
    }
  };
  window(QRectF(4, 6, 30, 24));
  // Erases part of the back window so that the front one stands clear of it. With half the pen's
  // width added, the hole starts at (12, 14), 4 before the front frame at (16, 18). A brush must
  // be set, since NoBrush would clear the outline only; its colour has no effect in Clear mode.
  painter.setPen(QPen(ink, 4));
  painter.setBrush(Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.drawRect(QRectF(14, 16, 32, 26));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  window(QRectF(16, 18, 28, 22));
  painter.drawLine(QPointF(24, 44), QPointF(36, 44));
  return QIcon(pixmap);
}

QWidget* sessionTabChip(engine::Engine& window, const std::string& key, QWidget* icon, QWidget* label,
                        std::function<void(QPoint)> openMenu) {
  // The choice is made once: a plain row does not turn into a RemoteTabChip when the key is
  // registered later, so the chip has to be built again. The plain row carries no menu either.
  if (!shared_state::ConnectionTypeState::isRegistered(window, key)) {
    auto plain = new QWidget;
    auto row = new QHBoxLayout(plain);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    if (icon) row->addWidget(icon);
    row->addWidget(label);
    return plain;
  }
  return new RemoteTabChip(window, key, icon, label, std::move(openMenu));
}

RemoteTabChip::RemoteTabChip(engine::Engine& window, std::string key, QWidget* icon, QWidget* label,
                             std::function<void(QPoint)> openMenu)
    : window_(window), key_(std::move(key)), openMenu_(std::move(openMenu)) {
  setObjectName("remoteTabChip");
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  row->setAlignment(Qt::AlignCenter);
  if (icon) row->addWidget(icon);
  auto connection = new QLabel;
  connection->setObjectName("connectionIcon");
  connection->setFixedSize(kConnectionIconSize, kConnectionIconSize);
  connectionIcon_ = connection;
  row->addWidget(connection);
  row->addWidget(label);
  const engine::Observable<int>* unread = nullptr;
  if (shared_state::UnreadChatCountState.isRegistered(window_, key_)) {
    unread = &shared_state::UnreadChatCountState.find(window_, key_);
  }
  // The badge follows its count; its box hides it while the connection kind is not known.
  badgeBox_ = new QWidget;
  auto box = new QHBoxLayout(badgeBox_);
  box->setContentsMargins(0, 0, 0, 0);
  badge_ = common::unreadMessageCountBuilder(unread, {}, badgeBox_);
  badge_->setObjectName("unreadBadge");
  box->addWidget(badge_);
  row->addWidget(badgeBox_);

  shared_state::ConnectionType& type = shared_state::ConnectionTypeState::find(window_, key_);
  auto refreshLater = [this] { refresh(); };
  // The listeners capture this, so the subscriptions are kept in a member of the chip.
  watches_.push_back(type.secure.listen(refreshLater));
  watches_.push_back(type.direct.listen(refreshLater));
  watches_.push_back(type.streamType.listen(refreshLater));
  if (shared_state::FingerprintState.isRegistered(window_, key_)) {
    watches_.push_back(shared_state::FingerprintState.find(window_, key_).listen(refreshLater));
  }
  refresh();
}

void RemoteTabChip::refresh() {
  const shared_state::ConnectionType& type = shared_state::ConnectionTypeState::find(window_, key_);
  valid_ = type.isValid();
  auto* connection = static_cast<QLabel*>(connectionIcon_);
  connection->setVisible(valid_);
  badgeBox_->setVisible(valid_);
  if (!valid_) {
    connection->setToolTip({});
    return;
  }
  // The file name joins the two state strings: "secure" with an empty direct gives
  // ":/assets/secure.svg". The valid_ check above keeps an unknown kind from being turned into a
  // path.
  const QString asset = QString::fromStdString(":/assets/" + type.secure.get() + type.direct.get() + ".svg");
  connection->setPixmap(svgPixmap(asset, kConnectionIconSize));
  connection->setToolTip(tooltipText());
}

QString RemoteTabChip::tooltipText() const {
  const shared_state::ConnectionType& type = shared_state::ConnectionTypeState::find(window_, key_);
  if (!type.isValid()) return {};
  std::string fingerprint;
  if (shared_state::FingerprintState.isRegistered(window_, key_)) {
    fingerprint = shared_state::FingerprintState.find(window_, key_).get();
  }
  const std::string text = common::getConnectionText(window_, type.secure.get() == "secure", type.direct.get().empty(),
                                                     type.streamType.get()) +
                           "\n" + common::translate(window_, "Fingerprint") + ":\n" +
                           common::fingerprintLines(fingerprint);
  return QString::fromStdString(text);
}

void RemoteTabChip::mousePressEvent(QMouseEvent* event) {
  const QPointingDevice* device = event->pointingDevice();
  const bool mouse = !device || device->type() == QInputDevice::DeviceType::Mouse;
  // buttons() holds all the buttons that are down, so a right press while the left one is held
  // does not match. An ignored press goes on to the parent widget.
  if (!valid_ || !mouse || event->buttons() != Qt::RightButton) {
    event->ignore();
    return;
  }
  event->accept();
  if (openMenu_) openMenu_(event->globalPosition().toPoint());
}

}  // namespace desktop
