#pragma once
// The window events both window plug-ins send to App as "onWindowEvent" {"eventName"}: maximize,
// unmaximize, minimize, restore, move, resize, focus, blur, enter-full-screen, leave-full-screen (and
// close, which the plug-ins send themselves when closing is prevented).
#include <QEvent>
#include <QWidget>
#include <string>
#include <vector>

namespace engine {

// The names of the window events a Qt event on a top-level window stands for, in order; none for others.
std::vector<std::string> windowEventNames(const QWidget& window, const QEvent& event);

}  // namespace engine
