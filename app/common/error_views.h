#pragma once
// Two shared error views: the banner over a form (hidden while loading or without an error) and the view of a
// failed account request with its Retry.
#include <QWidget>
#include <functional>
#include <string>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace common {

// Rebuilt whenever either observable changes; the close icon calls onClose (callers clear the error there).
QWidget* buildErrorBanner(engine::Engine& window, std::function<void()> onClose,
                          const engine::Observable<std::string>& error, const engine::Observable<bool>& loading);
QWidget* netWorkErrorWidget(engine::Engine& window);

}  // namespace common
