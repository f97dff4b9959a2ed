/*
 * Paints a hue and saturation disc and turns mouse positions on it, and steps of the slider, into
 * a colour. hue_, saturation_ and value_ hold the colour; the disc image depends on value_ alone
 * and is cached for it. User changes are reported through onChanged_, while setColor stays silent.
 */
#include "common/widgets/hsv_color_wheel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kDisc = 200;
constexpr int kSliderSteps = 1000;

}  // namespace

HsvColorWheel::HsvColorWheel(std::function<void(QColor)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
  auto layout = new QVBoxLayout(this);
  // The disc is painted, not laid out, so the top margin keeps its square free above the slider.
  layout->setContentsMargins(0, kDisc + 8, 0, 0);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName("valueSlider");
  slider_->setRange(0, kSliderSteps);
  slider_->setValue(kSliderSteps);
  layout->addWidget(slider_);
  setFixedWidth(kDisc);
  QObject::connect(slider_, &QSlider::valueChanged, this, [this](int step) {
    const double value = double(step) / kSliderSteps;
    if (value == value_) return;
    value_ = value;
    update();
    if (onChanged_) onChanged_(color());
  });
}

void HsvColorWheel::setColor(const QColor& color) {
  const QColor hsv = color.toHsv();
  // An achromatic colour keeps the hue the wheel shows.
  if (hsv.hsvHueF() >= 0) hue_ = hsv.hsvHueF();
  saturation_ = hsv.hsvSaturationF();
  value_ = hsv.valueF();
  // Unblocked, the slider would report the change and replace value_ by its rounded step: 128 of
  // 255 is about 0.50196, but step 502 gives 0.502.
  QSignalBlocker quiet(slider_);
  slider_->setValue(int(std::lround(value_ * kSliderSteps)));
  update();
}

QRect HsvColorWheel::discRect() const { return QRect(0, 0, kDisc, kDisc); }

const QImage& HsvColorWheel::disc() {
  // Changes of hue or saturation only move the marker, so the image is kept. discValue_ starts at
  // -1, which no value equals.
  if (discValue_ == value_ && !disc_.isNull()) return disc_;
  disc_ = QImage(kDisc, kDisc, QImage::Format_ARGB32_Premultiplied);
  disc_.fill(Qt::transparent);
  const double r = kDisc / 2.0;
  for (int y = 0; y < kDisc; ++y) {
    for (int x = 0; x < kDisc; ++x) {
      const double dx = x + 0.5 - r, dy = y + 0.5 - r;
      const double distance = std::hypot(dx, dy);
      if (distance > r) continue;
      // dy is negated because y grows downward, so hues run counterclockwise from the right.
      // Straight down gives -0.25, which becomes 0.75.
      double angle = std::atan2(-dy, dx) / (2 * std::numbers::pi);
      if (angle < 0) angle += 1;
      disc_.setPixelColor(x, y, QColor::fromHsvF(std::min(angle, 0.9999), distance / r, value_));
    }
  }
  discValue_ = value_;
  return disc_;
}

void HsvColorWheel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.drawImage(0, 0, disc());
  const double r = kDisc / 2.0, angle = hue_ * 2 * std::numbers::pi;
  // The inverse of pick: hue 0.25 at full saturation lands at the top of the disc, (100, 0).
  const QPointF marker(r + std::cos(angle) * saturation_ * r, r - std::sin(angle) * saturation_ * r);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 2));
  painter.drawEllipse(marker, 6, 6);
  // The black ring lies right around the white one, so the marker shows on light and dark colours.
  painter.setPen(QPen(Qt::black, 1));
  painter.drawEllipse(marker, 7.5, 7.5);
}

void HsvColorWheel::mousePressEvent(QMouseEvent* event) {
  if (discRect().contains(event->position().toPoint())) pick(event->position().toPoint());
}

void HsvColorWheel::mouseMoveEvent(QMouseEvent* event) {
  // Not limited to the disc's square, so a drag can go on outside it.
  if (event->buttons() & Qt::LeftButton) pick(event->position().toPoint());
}

void HsvColorWheel::pick(QPoint at) {
  const double r = kDisc / 2.0, dx = at.x() + 0.5 - r, dy = at.y() + 0.5 - r;
  double angle = std::atan2(-dy, dx) / (2 * std::numbers::pi);
  if (angle < 0) angle += 1;
  hue_ = std::min(angle, 0.9999);
  // Points beyond the rim count as on it: at x 299 in the middle row the ratio is about 2, cut to
  // 1.
  saturation_ = std::min(std::hypot(dx, dy) / r, 1.0);
  update();
  if (onChanged_) onChanged_(color());
}
