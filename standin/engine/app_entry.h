#pragma once
// App's entry point, found by name in the running process like the rest of the UI code.
namespace engine {
class Engine;

using AppEntry = void (*)(Engine* engine);
inline constexpr const char* kAppEntryName = "norvane_app_main";

// Null when no loaded code exports the entry.
AppEntry lookupAppEntry();
}  // namespace engine
