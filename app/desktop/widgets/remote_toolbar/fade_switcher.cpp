/*
 * Holds the current child in a layout without margins and animates an opacity effect set on it. An
 * event filter on the child compares whether it has content now with hadContent_, and the step
 * from none to some starts the fade-in. While a child is being replaced, the old and the new one
 * share the layout until the old one has faded out.
 */
#include "desktop/widgets/remote_toolbar/fade_switcher.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace remote_toolbar {

namespace {

// Setting an effect deletes the widget's previous one, and the animation is a child of its effect,
// so a new fade also ends one still running on that widget.
QPropertyAnimation* fade(QWidget* widget, double from, double to, QEasingCurve::Type curve) {
  auto effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(from);
  widget->setGraphicsEffect(effect);
  auto animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(FadeSwitcher::kDurationMs);
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setEasingCurve(curve);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

}  // namespace

FadeSwitcher::FadeSwitcher(QWidget* child, QWidget* parent) : QWidget(parent) {
  setObjectName("fadeSwitcher");
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  watch(child);
}

void FadeSwitcher::watch(QWidget* child) {
  child_ = child;
  if (!child) return;
  layout()->addWidget(child);
  child->installEventFilter(this);
  // Recorded at once, so content the child already has does not count as appearing at its next
  // event.
  hadContent_ = hasContent();
}

bool FadeSwitcher::hasContent() const {
  // Hidden by its owner; a child just laid out is shown on the next turn of the loop.
  if (!child_ || (child_->isHidden() && child_->testAttribute(Qt::WA_WState_ExplicitShowHide))) return false;
  // A widget without a layout hints (-1, -1): with no minimum size that becomes (0, 0) and counts
  // as empty, with a minimum of 40 by 20 it counts as content.
  const QSize hint = child_->sizeHint().expandedTo(child_->minimumSize());
  return hint.width() > 0 && hint.height() > 0;
}

void FadeSwitcher::fadeIn() {
  if (!child_) return;
  QPropertyAnimation* in = fade(child_, 0, 1, QEasingCurve::OutCubic);
  // Faded in, the child is drawn without the effect: an effect inside the menu's shadow can draw it away from
  // its place once the menu is painted again.
  QPointer<QWidget> shown = child_;
  QPointer<QGraphicsEffect> effect = child_->graphicsEffect();
  // The removal is queued because deleting the effect also deletes the animation whose signal is
  // being handled. The comparison spares an effect that a later fade has set meanwhile.
  connect(in, &QAbstractAnimation::finished, this, [shown, effect] {
    QMetaObject::invokeMethod(
        shown, [shown, effect] {
          if (shown && effect && shown->graphicsEffect() == effect) shown->setGraphicsEffect(nullptr);
        },
        Qt::QueuedConnection);
  });
}

bool FadeSwitcher::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (watched == child_ && (type == QEvent::LayoutRequest || type == QEvent::Show || type == QEvent::Hide)) {
    const bool content = hasContent();
    if (content && !hadContent_) fadeIn();
    hadContent_ = content;
  }
  // The events are only observed; the child still gets them.
  return false;
}

void FadeSwitcher::setChild(QWidget* child) {
  if (QWidget* old = child_) {
    old->removeEventFilter(this);
    QPointer<QWidget> leaving = old;
    // Starts from the present opacity, so a child replaced at 0.4 of its fade-in goes from 0.4 to
    // 0 without a jump.
    QPropertyAnimation* out = fade(old, opacity(), 0, QEasingCurve::InCubic);
    connect(out, &QAbstractAnimation::finished, this, [leaving] {
      if (!leaving) return;
      leaving->hide();
      leaving->deleteLater();
    });
  }
  watch(child);
  // Here hadContent_ is what watch has just found for the new child; an empty one fades in later,
  // through the event filter.
  if (hadContent_) fadeIn();
}

double FadeSwitcher::opacity() const {
  auto effect = child_ ? dynamic_cast<QGraphicsOpacityEffect*>(child_->graphicsEffect()) : nullptr;
  return effect ? effect->opacity() : 1.0;
}

}  // namespace remote_toolbar
