#pragma once
// The Account tab: who is signed in, and the sign-in or sign-out button.
#include <QWidget>

namespace engine {
class Engine;
}

namespace desktop_setting_page {

QWidget* accountTab(engine::Engine& window);

}  // namespace desktop_setting_page
