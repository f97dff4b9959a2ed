#pragma once
// The Network tab: servers, proxy and the transport switches; locked on an installed program.
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace desktop_setting_page {

QWidget* networkTab(engine::Engine& window);

// The proxy dialog on the main window's dialog manager.
QCoro::Task<> changeSocks5Proxy(engine::Engine& window);

}  // namespace desktop_setting_page
