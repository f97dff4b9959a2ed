#pragma once
// Descriptions of the local screens as plug-in answers.
#include <QScreen>
#include <QWidget>
#include <optional>
#include <vector>

#include "engine/encodable_value.h"

namespace engine {
EncodableValue describeScreen(const QScreen& screen);
// The screen a window is on: from the list a test set, the one holding the window's centre (none when no
// screen holds it); else the platform's screen of the window.
EncodableValue describeScreenOf(const QWidget& window);
// Every screen: the list a test set, else the platform's screens.
EncodableValue describeAllScreens();

// A screen as tests describe it: frame and visible frame (x, y, width, height) and scale factor.
struct ScreenSpec {
  double x, y, width, height;
  double visibleX, visibleY, visibleWidth, visibleHeight;
  double scaleFactor = 1.0;
};
// Replaces the platform's screens in the screen-list answers; an empty optional gives them back.
void setScreenListForTest(std::optional<std::vector<ScreenSpec>> screens);
}  // namespace engine
