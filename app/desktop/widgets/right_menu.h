#pragma once
// tabbar_widget::showRightMenu: a menu view attached to a screen point, over a transparent backdrop of the
// window; it opens to the right and upwards where it fits, without animation, and closes by itself after
// 300 seconds, on a click outside it, on Escape, or by the callback answered; it has the keyboard while open.
#include <QPoint>
#include <QWidget>
#include <chrono>
#include <functional>
#include <vector>

namespace engine {
class Engine;
}

namespace tabbar_widget {

inline constexpr std::chrono::seconds kRightMenuLifetime{300};

using MenuBuilder = std::function<QWidget*()>;

// Null when the window shows nothing yet; the answer closes the menu (later calls do nothing).
std::function<void()> showRightMenu(engine::Engine& window, const MenuBuilder& builder, QPoint globalPos);

// The open menus of the window, oldest first.
std::vector<QWidget*> openMenus(engine::Engine& window);

}  // namespace tabbar_widget
