/*
 * Fits the full text to the maximum width, not the current one, and keeps the original so a font
 * or style change can cut it afresh.
 */
#include "common/widgets/elided_label.h"

#include <QEvent>

namespace common {

ElidedLabel::ElidedLabel(QString full, int maxWidth) : full_(std::move(full)) {
  setTextFormat(Qt::PlainText);
  setMaximumWidth(maxWidth);
  refit();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refit();
}

void ElidedLabel::refit() {
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, maximumWidth());
  // An unchanged text is not set again.
  if (text() != shown) setText(shown);
}

}  // namespace common
