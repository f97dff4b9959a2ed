#pragma once
// The Display tab: the defaults new remote sessions start with.
#include <QWidget>

namespace engine {
class Engine;
}

namespace desktop_setting_page {

QWidget* displayTab(engine::Engine& window);

}  // namespace desktop_setting_page
