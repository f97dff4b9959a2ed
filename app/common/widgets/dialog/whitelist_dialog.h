#pragma once
// The IP whitelist dialog: one entry per line; OK stores the checked list, Clear stores none.
#include <functional>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace dialog {

// Reads the list, then shows the dialog; onStored runs after a store.
QCoro::Task<> changeWhiteList(engine::Engine& window, std::function<void()> onStored);

}  // namespace dialog
