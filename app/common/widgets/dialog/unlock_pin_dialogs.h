#pragma once
// The dialogs that set, change or clear the unlock PIN and that ask for it.
#include <functional>
#include <string>

namespace engine {
class Engine;
}

namespace dialog {

// Both fields start with the current PIN; onChanged runs after the core took the new one.
void changeUnlockPinDialog(engine::Engine& window, const std::string& currentPin, std::function<void()> onChanged);
// onSuccess runs when the typed PIN, without blanks around it, is the PIN.
void checkUnlockPinDialog(engine::Engine& window, const std::string& pin, std::function<void()> onSuccess);

}  // namespace dialog
