#pragma once
// The session's toasts: a transient text or a loading indicator for a given time, closed by any click,
// which still reaches what lies below; a new one replaces the one shown.
#include <chrono>
#include <string>

namespace engine {
class Engine;
}

namespace common {

inline constexpr const char* kSessionToastName = "session-toast";

// The text is shown as given (callers translate); in red for errors.
void showSessionToast(engine::Engine& window, const std::string& text, std::chrono::milliseconds duration,
                      bool isError);
void showLoadingToast(engine::Engine& window, std::chrono::milliseconds duration);

}  // namespace common
