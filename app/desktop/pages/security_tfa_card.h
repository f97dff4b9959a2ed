#pragma once
// The 2FA card of the Security tab: the second factor's switch and, while it is on, the Telegram bot's
// switch and the trusted devices.
#include <QWidget>
#include <memory>

namespace desktop_setting_page {

struct SafetyState;

QWidget* tfaCard(const std::shared_ptr<SafetyState>& state);

}  // namespace desktop_setting_page
