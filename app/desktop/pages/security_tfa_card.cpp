/*
 * Builds the card for the second factor, with the bot and the trusted devices beneath it. The
 * states are read from the core when the card is built, and each later change ends in a rebuild of
 * the whole tab, which reads them again. The click handlers hold the shared state so that they can
 * ask for that rebuild.
 */
#include "desktop/pages/security_tfa_card.h"

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/widgets/dialog/common_confirm_dialog.h"
#include "common/widgets/dialog/trusted_devices_dialog.h"
#include "common/widgets/dialog/two_factor_dialogs.h"
#include "desktop/pages/security_rows.h"
#include "desktop/pages/security_tab.h"
#include "desktop/pages/setting_controls.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace desktop_setting_page {

namespace {

using Change = QCoro::Task<> (*)(engine::Engine&, std::function<void()>);

// Turning on goes straight to the change; turning off asks first.
void switchTo(const std::shared_ptr<SafetyState>& state, bool on, const char* confirmKey, Change change) {
  engine::Engine* w = state->window;
  // Both routes use this one closure. The change function receives the rebuild as its callback, so
  // refreshing the tab is left to the change itself and not done when the coroutine is merely
  // started.
  auto run = [w, state, change] { engine::spawn(change(*w, [state] { state->rebuild(); })); };
  if (on) return run();
  dialog::CommonConfirmDialog(common::windowDialogManager(*w), common::translate(*w, confirmKey), run);
}

}  // namespace

QWidget* tfaCard(const std::shared_ptr<SafetyState>& state) {
  engine::Engine& window = *state->window;
  engine::Engine* w = &window;
  auto& core = models::platformFFI(window).ffiBind();
  const bool unlocked = state->enabled();
  const bool twoFactorOn = core.mainHasValid2FaSync();
  auto card = new Card(window, "2FA", {});
  card->setObjectName("tfaCard");
  std::function<void()> toggle2fa;
  // The target is fixed when the card is built: with the second factor on, !twoFactorOn is false,
  // so switchTo asks for confirmation first; with it off, change2fa starts directly.
  if (unlocked) toggle2fa = [state, twoFactorOn] { switchTo(state, !twoFactorOn, "cancel-2fa-confirm-tip", dialog::change2fa); };
  card->addChild(new SwitchRow(window, "enable-2fa-title",
                               {.checked = twoFactorOn, .labelEnabled = unlocked, .onTap = toggle2fa}));
  // The bot and trusted devices depend on the second factor, so without it the card has only its
  // first row.
  if (!twoFactorOn) return card;

  const bool botOn = core.mainHasValidBotSync();
  std::function<void()> toggleBot;
  if (unlocked) toggleBot = [state, botOn] { switchTo(state, !botOn, "cancel-bot-confirm-tip", dialog::changeBot); };
  auto bot = new SwitchRow(window, "Telegram bot", {.checked = botOn, .labelEnabled = unlocked, .onTap = toggleBot});
  bot->setToolTip(QString::fromStdString(common::translate(window, "enable-bot-tip")));
  card->addChild(indentedBy(40, bot));

  // Its update callback rebuilds the tab because the button below exists only while this option is
  // on.
  auto trusted = new OptionCheckBox(window, "Enable trusted devices", "enable-trusted-devices",
                                    {.enabled = unlocked, .update = [state](bool) { state->rebuild(); }});
  trusted->setToolTip(QString::fromStdString(common::translate(window, "enable-trusted-devices-tip")));
  card->addChild(indentedBy(30, trusted));
  if (common::mainGetBoolOptionSync(window, "enable-trusted-devices")) {
    auto manage = Button(window, "Manage trusted devices", [w] { engine::spawn(dialog::manageTrustedDeviceDialog(*w)); },
                         {.enabled = unlocked});
    manage->setObjectName("manageTrustedDevices");
    card->addChild(indentedBy(30, manage, false));
  }
  return card;
}

}  // namespace desktop_setting_page
