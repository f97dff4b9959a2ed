#pragma once
// The confirmation asked before peers are deleted: the title on one line with a red bin, "Cancel" and "OK".
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace dialog {

// Shows the dialog in the window's dialog manager; OK awaits submit, then closes it.
void deleteConfirmDialog(engine::Engine& window, std::function<QCoro::Task<>()> submit, const std::string& title);

}  // namespace dialog
