/*
 * Builds a suggestion row from labels laid over a background it paints itself. The constructor
 * reads the peer once and fills the labels and tag colours, so a later change of the peer needs a
 * new tile. The full title stays in title_, from which resizeEvent cuts the shown text to the
 * width at hand. paintEvent draws the two coloured halves and then the tag marks, and a left click
 * released inside the row calls onSelect_.
 */
#include "common/widgets/autocomplete/autocomplete_peer_tile.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "common/plain_tool_tip.h"
#include "common/formatter/id_formatter.h"
#include "models/global_ffi.h"
#include "common/widgets/address_book/tag_painter.h"
#include "common/widgets/peer_card.h"
#include "common/widgets/peer_icons.h"
#include "models/ab_model.h"
#include "models/model.h"

namespace {

constexpr int kHeight = 42;
constexpr int kRadius = 5;
constexpr qsizetype kMaxTagMarks = 25;

// The online dot with its right gap.
class OnlineDot : public QWidget {
 public:
  OnlineDot(bool online, QWidget* parent) : QWidget(parent), online_(online) {
    setObjectName("onlineDot");
    // The dot is 8 wide and the other 8 are the gap, the 16 that resizeEvent takes off for it.
    setFixedSize(8 + 8, 8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(peer_card::onlineColor(online_));
    painter.drawEllipse(QRectF(0, 0, 8, 8));
  }

 private:
  bool online_;
};

QLabel* smallGrey(QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(name);
  // The grey is the parent's text colour at 60 % opacity, read when the label is made; it does not
  // follow a later palette change.
  QColor grey = parent->palette().color(QPalette::WindowText);
  grey.setAlphaF(0.6);
  // A style sheet, as the window's own sets every widget's font size.
  label->setStyleSheet(QString("font-size: 11px; color: %1;").arg(grey.name(QColor::HexArgb)));
  return label;
}

}  // namespace

AutocompletePeerTile::AutocompletePeerTile(engine::Engine& window, models::Peer peer, std::function<void()> onSelect,
                                           QWidget* parent)
    : QWidget(parent), window_(window), peer_(std::move(peer)), onSelect_(std::move(onSelect)) {
  setObjectName("autocompletePeerTile");
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  setToolTip(common::plainToolTip(peer_card::tagsTooltip(window_, peer_)));
  const QStringList tags = peer_.tagNames();
  const models::AbModel& ab = *models::globalFFI(window_).abModel;
  // Tags past the limit get no mark, though the tooltip is built from the whole peer.
  for (qsizetype i = 0; i < std::min<qsizetype>(tags.size(), kMaxTagMarks); ++i) {
    tagColors_.push_back(QColor::fromRgba(ab.getCurrentAbTagColor(tags[i].toStdString())));
  }
  title_ = peer_.alias.isEmpty() ? id_formatter::formatID(peer_.id) : peer_.alias;

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* platform = new QLabel(this);
  platform->setObjectName("platformIcon");
  // A square as wide as the row is high, matching the left half that paintEvent fills.
  platform->setFixedSize(kHeight, kHeight);
  platform->setAlignment(Qt::AlignCenter);
  platform->setPixmap(common::getPlatformImage(peer_.platform, 30));
  row->addWidget(platform);

  auto* text = new QVBoxLayout;
  text->setContentsMargins(8, 4, 8, 4);
  text->setSpacing(0);
  auto* first = new QHBoxLayout;
  first->setSpacing(0);
  first->addWidget(new OnlineDot(peer_.online, this), 0, Qt::AlignVCenter);
  titleLabel_ = new QLabel(this);
  titleLabel_->setTextFormat(Qt::PlainText);
  titleLabel_->setObjectName("title");
  titleLabel_->setText(title_);
  first->addWidget(titleLabel_);
  rawId_ = smallGrey(this, "rawId");
  // Without an alias the title is the ID itself, so this label stays empty and hidden.
  if (!peer_.alias.isEmpty()) rawId_->setText("(" + peer_.id + ")");
  rawId_->setVisible(!peer_.alias.isEmpty());
  first->addSpacing(4);
  first->addWidget(rawId_);
  first->addStretch(1);
  text->addLayout(first);
  name_ = smallGrey(this, "nameLine");
  // The "@" stands only between two names: "ann" and "pc" give "ann@pc", "pc" alone stays "pc".
  const bool both = !peer_.username.isEmpty() && !peer_.hostname.isEmpty();
  name_->setText(peer_.username + (both ? "@" : "") + peer_.hostname);
  text->addWidget(name_);
  row->addLayout(text, 1);
}

// With a width of 300 and no alias, the title gets 300 - 42 - 16 - 16 - 4 = 222 px; an alias also
// takes off the width of the raw ID.
void AutocompletePeerTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // What the first line leaves the title: the text box without its margins, the dot and the raw ID.
  const int room = width() - kHeight - 16 - 16 - 4 - (peer_.alias.isEmpty() ? 0 : rawId_->sizeHint().width());
  // Cut from title_ and not from the label's text, which may be shortened already; otherwise the
  // title could not grow back when the row widens.
  const QString shown = titleLabel_->fontMetrics().elidedText(title_, Qt::ElideRight, std::max(room, 0));
  titleLabel_->setText(shown);
  titleLabel_->setMaximumWidth(std::max(room, 0));
}

void AutocompletePeerTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF left(0, 0, kHeight, height());
  const QRectF right(kHeight, 0, width() - kHeight, height());
  QPainterPath leftPath;
  // The path reaches 5 px past the box, from 0 to 47, and the clip ends at 42. The inner rounded
  // corners are cut away, so only the outer left ones look round.
  leftPath.addRoundedRect(left.adjusted(0, 0, kRadius, 0), kRadius, kRadius);
  painter.setClipRect(left);
  painter.fillPath(leftPath, peer_card::platformColor(peer_));
  QPainterPath rightPath;
  // The same on the other side: the path starts 5 px further left, and only the right corners stay
  // round.
  rightPath.addRoundedRect(right.adjusted(-kRadius, 0, 0, 0), kRadius, kRadius);
  painter.setClipRect(right);
  painter.fillPath(rightPath, palette().base());
  if (tagColors_.empty()) return;
  painter.setClipping(false);
  // With radius 3 the last tag's centre comes to 14 px from the right edge and 8 px from the top.
  painter.translate(width() - 10, 5);
  address_book::TagPainter(tagColors_, 3).paint(painter, size());
}

// Other buttons leave the press unaccepted, so Qt offers it to the parent widget.
void AutocompletePeerTile::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

void AutocompletePeerTile::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the row cancels the choice.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onSelect_) onSelect_();
}
