/*
 * Keeps a scroll area's content replaceable as a whole: the stored function fills a fresh widget,
 * which then takes the old one's place at the same scroll position.
 */
#include "desktop/pages/settings_tab_page.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace desktop_setting_page {

SettingsTabPage::SettingsTabPage(Build build, QWidget* parent) : QScrollArea(parent), build_(std::move(build)) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  rebuildNow();
}

void SettingsTabPage::rebuild() {
  // Several calls in one loop turn lead to a single build.
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    rebuildNow();
  });
}

void SettingsTabPage::rebuildNow() {
  auto content = new QWidget;
  auto column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 15);
  column->setSpacing(10);
  build_(column);
  column->addStretch(1);
  ++buildCount_;
  // The new content stays where the reader was.
  const int scrolled = verticalScrollBar()->value();
  if (QWidget* old = takeWidget()) old->deleteLater();
  // The layout is settled before the position is restored, because a scroll bar clamps a value to
  // its current range.
  column->activate();
  setWidget(content);
  verticalScrollBar()->setValue(scrolled);
}

}  // namespace desktop_setting_page
