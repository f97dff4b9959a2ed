#pragma once
// Window operations shared by the window manager and the multi-window manager.
#include <QWidget>

#include "engine/method_channel.h"

namespace engine::window_control {

// Answers the window operations both managers offer; false when the method is not one of them.
bool handle(QWidget& window, const MethodCall& call, const MethodResult& result);

// Where a window is placed on its screen's visible area: "topRight" or centred.
void align(QWidget& window, const std::string& alignment);
void resize(QWidget& window, int width, int height);
void setAlwaysOnTop(QWidget& window, bool onTop);

bool preventsClose(const QWidget& window);
void setPreventClose(QWidget& window, bool prevent);

}  // namespace engine::window_control
