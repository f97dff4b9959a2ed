#pragma once
// A session window's tab page outlives a rebuild of the window: each build gets a holder, which takes the
// page from the holder before it (a rebuild makes the new build before the old one goes); the last holder
// takes the page with it.
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "engine/engine.h"

namespace desktop {

template <typename Page, typename Make>
QWidget* keptScreen(engine::Engine& window, Make make) {
  struct Kept {
    QPointer<Page> page;
  };
  Kept& kept = window.global<Kept>();
  if (!kept.page) kept.page = make();
  auto holder = new QWidget;
  auto layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(kept.page);
  kept.page->show();
  return holder;
}

}  // namespace desktop
