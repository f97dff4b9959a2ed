#pragma once
// The dialog that sets, changes or removes the permanent password.
#include <functional>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace dialog {

// Completes once the dialog is shown. notEmptyCallback (may be empty) runs after a non-empty password was
// stored, before the dialog closes.
QCoro::Task<> setPasswordDialog(engine::Engine& window, std::function<void()> notEmptyCallback);

}  // namespace dialog
