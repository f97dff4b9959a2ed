/*
 * Replaces a slider's painting and mouse handling through an event filter and leaves its other
 * events alone. A left press, a drag and a release pass through moveTo, which turns the pointer's
 * x into a slider value. Painting goes the other way, from a position to the thumb's centre. Both
 * directions share trackStart and trackLength, so the thumb lands where the pointer is, up to the
 * slider's step size. The slider itself holds the value and the pressed state.
 */
#include "common/widgets/custom_scale_base/value_thumb_look.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "common/text_contrast.h"

namespace custom_scale_base {

namespace {

constexpr double kTrackHeight = 4;
constexpr double kOverlaySpread = 6;
const QColor kDisabledThumb = QColor::fromRgba(0xFF9E9E9E);
const QColor kDisabledTrack = QColor::fromRgba(0xFFBDBDBD);

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

double trackStart() { return RectValueThumbShape::kWidth / 2.0; }
// The track is inset by half a thumb at each end: a slider 252 wide has its track from 26 to 226.
// The floor of 1 keeps positionAt from dividing by zero when the slider is no wider than the
// thumb.
double trackLength(const QSlider& slider) {
  return std::max(1.0, static_cast<double>(slider.width()) - RectValueThumbShape::kWidth);
}

}  // namespace

ValueThumbLook* ValueThumbLook::install(QSlider* slider, RectValueThumbShape thumb, QColor primary,
                                        std::function<double()> shownPosition) {
  return new ValueThumbLook(slider, std::move(thumb), std::move(primary), std::move(shownPosition));
}

ValueThumbLook::ValueThumbLook(QSlider* slider, RectValueThumbShape thumb, QColor primary,
                               std::function<double()> shownPosition)
    : QObject(slider), thumb_(std::move(thumb)), primary_(std::move(primary)), shownPosition_(std::move(shownPosition)) {
  // Leaves room for the press overlay above and below the thumb: 24 + 2 * 6 = 36.
  slider->setMinimumHeight(RectValueThumbShape::kHeight + 2 * static_cast<int>(kOverlaySpread));
  slider->setMinimumWidth(2 * RectValueThumbShape::kWidth);
  slider->installEventFilter(this);
}

double ValueThumbLook::position(const QSlider& slider) {
  const int span = slider.maximum() - slider.minimum();
  // A slider with an empty range counts as standing at its start, which avoids a division by zero.
  return span <= 0 ? 0.0 : static_cast<double>(slider.value() - slider.minimum()) / span;
}

// The inverse of thumbCentre: on a slider 252 wide, x = 76 gives (76 - 26) / 200 = 0.25. Points
// beyond the track count as its nearer end.
double ValueThumbLook::positionAt(const QSlider& slider, double x) {
  return std::clamp((x - trackStart()) / trackLength(slider), 0.0, 1.0);
}

QPointF ValueThumbLook::thumbCentre(const QSlider& slider, double position) {
  return {trackStart() + std::clamp(position, 0.0, 1.0) * trackLength(slider), slider.height() / 2.0};
}

// Rounds to the nearest step: with a range of 0..10, position 0.26 becomes 3.
void ValueThumbLook::moveTo(QSlider& slider, double x) const {
  const int span = slider.maximum() - slider.minimum();
  slider.setValue(slider.minimum() + static_cast<int>(std::lround(positionAt(slider, x) * span)));
}

bool ValueThumbLook::eventFilter(QObject* watched, QEvent* event) {
  // A slider being destroyed is no longer a slider: its last events pass.
  auto* slider = qobject_cast<QSlider*>(watched);
  if (!slider) return false;
  switch (event->type()) {
    case QEvent::Paint:
      paint(*slider);
      // Returning true ends the event here; otherwise the slider would draw its own look over this
      // one.
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Other buttons and presses on a disabled slider are swallowed too, so the slider's own
      // press handling does not run.
      if (mouse->button() != Qt::LeftButton || !slider->isEnabled()) return true;
      // Marked as down before the value moves, so that whoever hears the value change can already
      // tell that a drag is under way.
      slider->setSliderDown(true);
      moveTo(*slider, mouse->position().x());
      // The overlay must appear even when the press leaves the value as it was, and in that case
      // setValue asks for no repaint.
      slider->update();
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The pressed state is what tells a drag from mere hovering; a hover is consumed without
      // effect.
      if (slider->isSliderDown()) moveTo(*slider, mouse->position().x());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && slider->isSliderDown()) {
        // The last move comes before the slider is let go, so that listeners to its release find
        // the final value.
        moveTo(*slider, mouse->position().x());
        slider->setSliderDown(false);
        slider->update();
      }
      return true;
    }
    default:
      // Keys, the wheel and resizing reach the slider's own handling.
      return false;
  }
}

void ValueThumbLook::paint(QSlider& slider) const {
  QPainter painter(&slider);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool enabled = slider.isEnabled();
  // The clamp also covers a supplied position outside 0..1, which would otherwise stretch the
  // active track past the thumb.
  const double at = std::clamp(shownPosition_ ? shownPosition_() : position(slider), 0.0, 1.0);
  const QPointF centre = thumbCentre(slider, at);
  const double top = centre.y() - kTrackHeight / 2;
  const QRectF track(trackStart(), top, trackLength(slider), kTrackHeight);
  painter.setPen(Qt::NoPen);
  painter.setBrush(enabled ? withAlpha(primary_, 0.24) : withAlpha(kDisabledTrack, 0.5));
  painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
  painter.setBrush(enabled ? primary_ : kDisabledTrack);
  // Drawn over the full faint track and ended at the thumb's centre, so the thumb painted later
  // hides its right end.
  painter.drawRoundedRect(QRectF(track.left(), top, centre.x() - track.left(), kTrackHeight), kTrackHeight / 2,
                          kTrackHeight / 2);
  // Comes before the thumb so that it shows only as a rim of 6 pixels around it.
  if (slider.isSliderDown()) {
    const QRectF overlay(centre.x() - RectValueThumbShape::kWidth / 2.0 - kOverlaySpread,
                         centre.y() - RectValueThumbShape::kHeight / 2.0 - kOverlaySpread,
                         RectValueThumbShape::kWidth + 2 * kOverlaySpread,
                         RectValueThumbShape::kHeight + 2 * kOverlaySpread);
    painter.setBrush(withAlpha(primary_, 0.1));
    painter.drawRoundedRect(overlay, RectValueThumbShape::kCornerRadius + kOverlaySpread,
                            RectValueThumbShape::kCornerRadius + kOverlaySpread);
  }
  // The value is white on the thumb: the primary colour deepened until it reads there.
  thumb_.paint(painter, centre, at, common::darkenedUnder(primary_, Qt::white), kDisabledThumb, enabled ? 1.0 : 0.0);
}

}  // namespace custom_scale_base
