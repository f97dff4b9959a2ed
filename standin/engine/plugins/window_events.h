#pragma once
// The window events both window plug-ins send to App as "onWindowEvent" {"eventName"}: maximize,
// unmaximize, minimize, restore, move, resize, focus, blur, enter-full-screen, leave-full-screen,
// frame-margins-change (the window manager has framed a window placed before with another decoration than it has)
// (and close, which the plug-ins send themselves when closing is prevented).
#include <QEvent>
#include <QWidget>
#include <string>
#include <vector>

namespace engine {

// The names of the window events a Qt event on a top-level window (or an expose of its QWindow) stands for, in
// order; none for others.
std::vector<std::string> windowEventNames(QWidget& window, const QEvent& event);

}  // namespace engine
