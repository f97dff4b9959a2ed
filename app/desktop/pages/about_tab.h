#pragma once
// The About tab: version, build date and this device's key fingerprint.
#include <QWidget>

namespace engine {
class Engine;
}

namespace desktop_setting_page {

QWidget* aboutTab(engine::Engine& window);

}  // namespace desktop_setting_page
