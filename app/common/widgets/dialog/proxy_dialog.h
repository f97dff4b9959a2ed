#pragma once
// The Network tab's proxy dialog: the Socks5/Http(s) server, its username and password.
#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace dialog {

// The proxy dialog on the main window's dialog manager.
QCoro::Task<> changeSocks5Proxy(engine::Engine& window);

}  // namespace dialog
