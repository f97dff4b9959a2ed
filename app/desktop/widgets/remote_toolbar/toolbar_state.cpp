#include "desktop/widgets/remote_toolbar/toolbar_state.h"

#include <QDebug>

#include <nlohmann/json.hpp>

#include "desktop/widgets/remote_toolbar/logged_task.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace desktop {

ToolbarState::ToolbarState(engine::Engine& window) : window_(window) {
  const std::string text = models::platformFFI(window_).ffiBind().getLocalUiOption(kPinOption);
  if (text.empty()) return;
  try {
    const nlohmann::json state = nlohmann::json::parse(text);
    if (!state.is_null()) pin_.set(state.value("pin", false));
  } catch (const std::exception& error) {
    qDebug().noquote() << "Failed to decode toolbar state" << error.what();
  }
}

QCoro::Task<> ToolbarState::switchPin() {
  const bool pinned = !pin_.get();
  pin_.set(pinned);
  engine::Engine& window = window_;
  const std::string text = nlohmann::json{{"pin", pinned}}.dump();
  co_await models::platformFFI(window).ffiBind().setLocalUiOption(kPinOption, text);
}

void ToolbarState::switchHide(const QUuid& sessionId) {
  engine::spawn(models::platformFFI(window_).ffiBind().sessionToggleOption(sessionId, "hide-toolbar"));
  hide.set(!hide.get());
}

void ToolbarState::switchCollapse(const QUuid& sessionId) {
  collapse.set(!collapse.get());
  if (storingCollapse_) return;  // the running store picks the new state up
  storingCollapse_ = true;
  engine::spawn(remote_toolbar::logFailure(storeCollapse(sessionId), "store the toolbar's collapsed state"));
}

QCoro::Task<> ToolbarState::storeCollapse(QUuid sessionId) {
  auto alive = engine::guard(weak_from_this(), window_);
  auto& bind = models::platformFFI(window_).ffiBind();
  // The core can only flip the toggle: it is read first, and again until it holds the last state asked for.
  try {
    for (;;) {
      const bool wanted = collapse.get();
      const std::optional<bool> stored = co_await alive(bind.sessionGetToggleOption(sessionId, "collapse_toolbar"));
      if (stored.value_or(false) != wanted) co_await alive(bind.sessionToggleOption(sessionId, "collapse_toolbar"));
      if (collapse.get() == wanted) break;
    }
  } catch (const engine::OwnerGone&) {
    throw;
  } catch (...) {
    storingCollapse_ = false;
    throw;
  }
  storingCollapse_ = false;
}

QCoro::Task<> ToolbarState::init(QUuid sessionId) {
  if (initialized.get() || initializing_) co_return;
  initializing_ = true;
  auto alive = engine::guard(weak_from_this(), window_);
  auto& bind = models::platformFFI(window_).ffiBind();
  try {
    auto collapsed = bind.sessionGetToggleOption(sessionId, "collapse_toolbar");
    auto hidden = bind.sessionGetToggleOption(sessionId, "hide-toolbar");
    const std::optional<bool> collapseValue = co_await alive(std::move(collapsed));
    const std::optional<bool> hideValue = co_await alive(std::move(hidden));
    collapse.set(collapseValue.value_or(false));
    hide.set(hideValue.value_or(false));
  } catch (...) {
    engine::rethrowIfOwnerGone();
    initializing_ = false;
    initialized.set(true);
    throw;
  }
  initializing_ = false;
  initialized.set(true);
}

}  // namespace desktop
