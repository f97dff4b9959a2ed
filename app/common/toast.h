#pragma once
// Toasts: a short text over the window for 3 seconds; several stand on top of one another.
#include <QPointF>
#include <string>

namespace engine {
class Engine;
}

namespace common {

// The alignment runs from -1 (left, top) to 1 (right, bottom). The text is shown as given (callers translate);
// an error toast is red. Without a navigator overlay nothing is shown.
void showToast(engine::Engine& window, const std::string& text, QPointF alignment = QPointF(0, 0.8), bool isError = false);
// The red toast of an error, at the usual place.
inline void showErrorToast(engine::Engine& window, const std::string& text) { showToast(window, text, QPointF(0, 0.8), true); }
// Takes every toast and session toast off the window's overlay.
void clearToasts(engine::Engine& window);

}  // namespace common
