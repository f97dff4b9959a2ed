#pragma once
// Turning the second factor and the Telegram bot on (through a dialog) and off (at once).
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace dialog {

// On: a dialog with the provisioning QR code and the code field; off: clears "2fa" and the trusted devices.
// onChanged runs once the second factor was turned on or off.
QCoro::Task<> change2fa(engine::Engine& window, std::function<void()> onChanged);
// On: a dialog asking for the bot's token; off: clears "bot". onChanged runs once it was turned on or off.
QCoro::Task<> changeBot(engine::Engine& window, std::function<void()> onChanged);

// The secret of a provisioning text: what follows "secret=" up to the next "&"; empty when there is none.
std::string provisioningSecret(const std::string& provisioning);

}  // namespace dialog
