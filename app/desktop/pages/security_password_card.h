#pragma once
// The Password card of the Security tab: the approve mode, the verification method, the one-time
// password's length and form, and the permanent password's button; rebuilt whenever the server model
// notifies.
#include <QWidget>
#include <memory>

namespace desktop_setting_page {

struct SafetyState;

QWidget* passwordCard(const std::shared_ptr<SafetyState>& state);

}  // namespace desktop_setting_page
