#pragma once
// The Network tab: servers, proxy and the transport switches; locked on an installed program.
#include <QWidget>

namespace engine {
class Engine;
}

namespace desktop_setting_page {

QWidget* networkTab(engine::Engine& window);

}  // namespace desktop_setting_page
