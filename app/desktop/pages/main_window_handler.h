#pragma once
// What the main window answers to the calls of its sub-windows: bring it forward, keep the active-window
// registry, open sessions and session windows, move tabs, read screens and bump the mouse.
#include <string>

#include <nlohmann/json.hpp>

namespace engine {
class Engine;
}

namespace desktop_home_page {

// Installs the main window's one handler; it stays for the life of the window.
void installMainWindowHandler(engine::Engine& window);

// The arguments as the call log shows them, their secrets masked.
std::string loggedArguments(const nlohmann::ordered_json& arguments);

}  // namespace desktop_home_page
