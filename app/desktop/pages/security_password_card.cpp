/*
 * Builds the card that sets how incoming sessions are approved and which passwords they may use.
 * The whole card is made inside a server model listener, so each notification reads the model
 * afresh and the card keeps no copy of its settings. Password choices run as spawned coroutines
 * that first write the setting through the model and then call updatePasswordModel. The lock is
 * read from the shared SafetyState; while it holds, the controls are built disabled or with an
 * empty callback.
 */
#include "desktop/pages/security_password_card.h"

#include <QHBoxLayout>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/security_guards.h"
#include "desktop/pages/desktop_home_page/set_password_dialog.h"
#include "common/widgets/setting_widgets/setting_widgets.h"
#include "desktop/pages/security_tab.h"
#include "desktop/pages/setting_controls.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/server_model.h"

namespace desktop_setting_page {

namespace {

constexpr const char* kTemporary = "use-temporary-password";
constexpr const char* kPermanent = "use-permanent-password";
constexpr const char* kBoth = "use-both-passwords";

models::ServerModel& serverModel(engine::Engine& window) { return *models::globalFFI(window).serverModel; }

// The new method is stored before updatePasswordModel runs, so the refresh comes after the write
// has finished. The string is taken by value because the coroutine goes on after its caller has
// returned.
QCoro::Task<> applyVerificationMethod(engine::Engine* window, std::string method) {
  auto alive = engine::guard(*window);
  auto& model = serverModel(*window);
  co_await alive(model.setVerificationMethod(method));
  co_await alive(model.updatePasswordModel());
}

// The permanent password is asked for first when none is set and it may be changed.
QCoro::Task<> chooseVerificationMethod(engine::Engine* window, std::string method) {
  auto alive = engine::guard(*window);
  if (method == kPermanent && !common::isChangePermanentPasswordDisabled(*window)) {
    const std::string key = "permanent-password-set";
    // Only the exact text "true" counts as set; an empty or other answer leads to the dialog.
    std::string set = co_await alive(models::platformFFI(*window).ffiBind().mainGetCommon(key));
    if (set != "true") {
      // The switch is not made here but handed to the dialog as a callback, and the co_return
      // keeps the direct call below from applying the method regardless of the dialog.
      std::function<void()> apply = [window, method] { engine::spawn(applyVerificationMethod(window, method)); };
      co_await alive(desktop_home_page::setPasswordDialog(*window, apply));
      co_return;
    }
  }
  co_await alive(applyVerificationMethod(window, method));
}

QCoro::Task<> chooseLength(engine::Engine* window, std::string length) {
  auto alive = engine::guard(*window);
  auto& model = serverModel(*window);
  co_await alive(model.setTemporaryPasswordLength(length));
  co_await alive(model.updatePasswordModel());
}

QCoro::Task<> switchNumeric(engine::Engine* window) {
  auto alive = engine::guard(*window);
  models::ServerModel& model = serverModel(*window);
  co_await alive(model.switchAllowNumericOneTimePassword());
  co_await alive(model.updatePasswordModel());
}

// The keys and labels are paired by position, so both lists must keep the same order. A stored
// mode that matches none of the three keys is shown as the "both" entry, without being written
// back.
QWidget* approveModeCombo(engine::Engine& window, const models::ServerModel& model, bool unlocked) {
  const std::string both = common::defaultOptionApproveMode(window);
  const std::vector<std::string> keys{"password", "click", both};
  std::vector<std::string> values;
  for (const char* label : {"Accept sessions via password", "Accept sessions via click", "Accept sessions via both"}) {
    values.push_back(common::translate(window, label));
  }
  const bool known = std::find(keys.begin(), keys.end(), model.approveMode) != keys.end();
  engine::Engine* w = &window;
  auto combo = new setting_widgets::ComboBox(
      window, keys, values, known ? model.approveMode : both,
      [w](const std::string& key) { engine::spawn(serverModel(*w).setApproveMode(key)); },
      unlocked && !common::isOptionFixed(window, "approve-mode"));
  combo->setObjectName("approveMode");
  return combo;
}

QWidget* lengthRow(engine::Engine& window, const models::ServerModel& model, bool enabled) {
  auto radios = new QWidget;
  auto row = new QHBoxLayout(radios);
  row->setContentsMargins(0, 0, 0, 0);
  engine::Engine* w = &window;
  const std::string selected = model.temporaryPasswordLength();
  for (const char* length : {"6", "8", "10"}) {
    // When the row is disabled, choose stays empty and the radios still show the selected length.
    std::function<void(const std::string&)> choose;
    if (enabled) choose = [w](const std::string& value) { engine::spawn(chooseLength(w, value)); };
    row->addWidget(new Radio(window, length, selected, length, choose));
  }
  return SubLabeledWidget(window, "One-time password length", radios, enabled);
}

}  // namespace

// The builder captures the shared state rather than the window reference, so the state lives as
// long as the listener that rebuilds from it.
QWidget* passwordCard(const std::shared_ptr<SafetyState>& state) {
  engine::Engine& window = *state->window;
  return serverModelListener(window, [state] {
    engine::Engine& window = *state->window;
    engine::Engine* w = &window;
    const models::ServerModel& model = serverModel(window);
    const bool unlocked = state->enabled();
    auto card = new Card(window, "Password", {approveModeCombo(window, model, unlocked)});
    card->setObjectName("passwordCard");
    // Approval by click needs no password, so the card ends after the approve mode combo.
    if (model.approveMode == "click") return static_cast<QWidget*>(card);
    const std::string method = model.verificationMethod();
    // Each test excludes only the opposite method. With "use-both-passwords" both flags are true;
    // with "use-temporary-password" only temporaryEnabled is, so the length row stays active and
    // the permanent password's button is disabled.
    const bool temporaryEnabled = method != kPermanent;
    const bool permanentEnabled = method != kTemporary;
    std::function<void(const std::string&)> choose;
    if (unlocked) choose = [w](const std::string& value) { engine::spawn(chooseVerificationMethod(w, value)); };
    card->addChild(new Radio(window, kTemporary, method, "Use one-time password", choose));
    card->addChild(lengthRow(window, model, temporaryEnabled && unlocked));
    models::ServerModel* m = &serverModel(window);
    // The value shown comes from the model's flag, and the setter ignores both of its arguments,
    // because switchAllowNumericOneTimePassword takes no value. It must therefore run once per
    // click: a second call is a second switch.
    card->addChild(new OptionCheckBox(window, "Numeric one-time password", "allow-numeric-one-time-password",
                                      {.enabled = temporaryEnabled && unlocked,
                                       .optGetter = [m] { return m->allowNumericOneTimePassword; },
                                       .optSetter = [w](std::string, bool) { return switchNumeric(w); }}));
    card->addChild(new Radio(window, kPermanent, method, "Use permanent password", choose));
    if (!common::isChangePermanentPasswordDisabled(window)) {
      // The callback is empty here, since changing the password from this button leaves the
      // verification method alone.
      card->addChild(SubButton(window, permanentEnabled && unlocked,
                               [w] { engine::spawn(desktop_home_page::setPasswordDialog(*w, {})); }));
    }
    card->addChild(new Radio(window, kBoth, method, "Use both passwords", choose));
    return static_cast<QWidget*>(card);
  });
}

}  // namespace desktop_setting_page
