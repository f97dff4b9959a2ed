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

// What the window system's decoration adds around the window's content. A window the window manager has not framed
// yet (not shown, or hidden again) has none so far: that of a window shown now, or else of the last one seen,
// stands for it.
QMargins decoration(const QWidget& window);
// Puts the frame's top-left, decoration included, at the frame's top-left and sizes the content to the frame's size.
void place(QWidget& window, const QRect& frame);
// True once when the window, now framed, turns out to have another decoration than the one it was last placed with.
bool takeDecorationChange(QWidget& window);
// Replaces every window's decoration (a window manager's frame as tests describe it), with onceShown only from
// when a window shows on; none gives it back.
void setDecorationForTest(std::optional<QMargins> margins, bool onceShown = false);

bool preventsClose(const QWidget& window);
void setPreventClose(QWidget& window, bool prevent);

}  // namespace engine::window_control
