#pragma once
// Window operations shared by the window manager and the multi-window manager.
#include <QMargins>
#include <QWidget>
#include <optional>

#include "engine/method_channel.h"

namespace engine::window_control {

// Answers the window operations both managers offer; false when the method is not one of them.
bool handle(QWidget& window, const MethodCall& call, const MethodResult& result);

// Where a window is placed on its screen's visible area: "topRight" or centred.
void align(QWidget& window, const std::string& alignment);
void resize(QWidget& window, int width, int height);
void setAlwaysOnTop(QWidget& window, bool onTop);

// What the window system's decoration adds around the window's content. A window not shown yet has none so far:
// the decoration of the windows shown before stands for it.
QMargins decoration(const QWidget& window);
// Replaces every window's decoration (a window manager's frame as tests describe it); none gives it back.
void setDecorationForTest(std::optional<QMargins> margins);

bool preventsClose(const QWidget& window);
void setPreventClose(QWidget& window, bool prevent);

}  // namespace engine::window_control
