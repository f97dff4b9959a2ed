#include "common/widgets/unread_badge.h"

#include <QPainter>

namespace common {

UnreadCountBadge::UnreadCountBadge(const engine::Observable<int>* count, UnreadBadgeOptions options, QWidget* parent)
    : QWidget(parent), count_(count), options_(options) {
  setObjectName("unreadBadge");
  setFixedSize(options_.size, options_.size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (count_) watch_ = count_->listen([this] { refresh(); });
  refresh();
}

std::optional<int> UnreadCountBadge::shown() const {
  if (!count_ || count_->get() < 1) return std::nullopt;
  return count_->get();
}

void UnreadCountBadge::refresh() {
  setVisible(shown().has_value());
  update();
}

void UnreadCountBadge::paintEvent(QPaintEvent*) {
  const std::optional<int> count = shown();
  if (!count) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(Qt::red));
  painter.drawEllipse(rect());
  QFont font = painter.font();
  font.setPixelSize(options_.fontSize);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::number(*count));
}

UnreadCountBadge* unreadMessageCountBuilder(const engine::Observable<int>* count, UnreadBadgeOptions options,
                                            QWidget* parent) {
  return new UnreadCountBadge(count, options, parent);
}

UnreadTopRight::UnreadTopRight(const engine::Observable<int>& count, MaterialIcon icon, QWidget* parent)
    : QWidget(parent), icon_(icon), badge_(unreadMessageCountBuilder(&count, {.size = 12, .fontSize = 8}, this)) {
  setMinimumSize(sizeHint());
}

void UnreadTopRight::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double side = std::min(width(), height());
  const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
  paintMaterialIcon(painter, icon_, box, palette().color(QPalette::WindowText));
}

void UnreadTopRight::resizeEvent(QResizeEvent*) { badge_->move(width() - badge_->width(), 0); }

UnreadTopRight* unreadTopRightBuilder(const engine::Observable<int>& count, std::optional<MaterialIcon> icon,
                                      QWidget* parent) {
  return new UnreadTopRight(count, icon.value_or(MaterialIcon::chat), parent);
}

}  // namespace common
