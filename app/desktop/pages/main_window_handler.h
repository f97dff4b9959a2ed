#pragma once
// What the main window answers to the calls of its sub-windows: bring it forward, keep the active-window
// registry, open sessions and session windows, move tabs, read screens and bump the mouse.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {
class Engine;
}

namespace desktop_home_page {

// Installs the main window's one handler; it stays for the life of the window. "refresh_current_user" runs
// refreshCurrentUser, which the shell gives.
void installMainWindowHandler(engine::Engine& window, std::function<void()> refreshCurrentUser);

// The arguments as the call log shows them, their secrets masked.
std::string loggedArguments(const nlohmann::ordered_json& arguments);

}  // namespace desktop_home_page
