/*
 * Holds one built view in a layout without margins and swaps it for a new one on demand. The
 * constructor builds once; a rebuild logs the window, starts the native theme update without
 * waiting for it, and runs the builder again.
 */
#include "desktop/widgets/refresh_wrapper.h"

#include <QDebug>
#include <QVBoxLayout>

#include "common/theme.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/state_model.h"

namespace desktop {

RefreshWrapper::RefreshWrapper(engine::Engine& window, Builder builder, QWidget* parent)
    : QWidget(parent), window_(window), builder_(std::move(builder)) {
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  build();
}

void RefreshWrapper::build() {
  QWidget* next = builder_ ? builder_() : nullptr;
  // The old content is destroyed from the event loop, not here, so a rebuild started by one of its
  // own handlers can still return into it.
  if (content_) content_->deleteLater();
  content_ = next;
  if (content_) layout()->addWidget(content_);
  ++buildCount_;
}

void RefreshWrapper::rebuild() {
  int64_t id = state_model::stateGlobal(window_).windowId;
  std::string name = id < 0 ? "main" : std::to_string(id);
  qInfo().noquote() << QString::fromStdString("=====Global State Rebuild (win-" + name + ")=====");
  engine::spawn(common::updateSystemWindowTheme(window_));
  build();
}

}  // namespace desktop
