/*
 * Loads the pin from local options on construction and the collapsed and hidden flags from the
 * session in init(), then exposes them as observables. Changes update the flag in memory and are
 * sent to the core, so observers need not wait for storage.
 */
#include "desktop/widgets/remote_toolbar/toolbar_state.h"

#include <QDebug>

#include <nlohmann/json.hpp>

#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace desktop {

ToolbarState::ToolbarState(engine::Engine& window) : window_(window) {
  const std::string text = models::platformFFI(window_).ffiBind().getLocalUiOption(kPinOption);
  if (text.empty()) return;
  try {
    const nlohmann::json state = nlohmann::json::parse(text);
    // A JSON null or an object without "pin" leaves the pin off; other non-object values throw and
    // are logged below.
    if (!state.is_null()) pin_.set(state.value("pin", false));
  } catch (const std::exception& error) {
    qDebug().noquote() << "Failed to decode toolbar state" << error.what();
  }
}

QCoro::Task<> ToolbarState::switchPin() {
  const bool pinned = !pin_.get();
  // Set before the write is awaited, so a second switch during the write starts from the new
  // value.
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
  engine::spawn(models::platformFFI(window_).ffiBind().sessionToggleOption(sessionId, "collapse_toolbar"));
  collapse.set(!collapse.get());
}

QCoro::Task<> ToolbarState::init(QUuid sessionId) {
  // A call made while another is still reading returns at once, without waiting for the flags.
  if (initialized.get() || initializing_) co_return;
  initializing_ = true;
  auto alive = engine::guard(weak_from_this(), window_);
  auto& bind = models::platformFFI(window_).ffiBind();
  try {
    // Both requests are created before the first wait, and the flags are set together once both
    // have answered.
    auto collapsed = bind.sessionGetToggleOption(sessionId, "collapse_toolbar");
    auto hidden = bind.sessionGetToggleOption(sessionId, "hide-toolbar");
    const std::optional<bool> collapseValue = co_await alive(std::move(collapsed));
    const std::optional<bool> hideValue = co_await alive(std::move(hidden));
    collapse.set(collapseValue.value_or(false));
    hide.set(hideValue.value_or(false));
  } catch (...) {
    // Must come first: if the owner is gone, the members below no longer exist.
    engine::rethrowIfOwnerGone();
    initializing_ = false;
    initialized.set(true);
    throw;
  }
  initializing_ = false;
  initialized.set(true);
}

}  // namespace desktop
