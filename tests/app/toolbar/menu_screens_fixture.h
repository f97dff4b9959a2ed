#pragma once
// A real remote window of a simulated peer with its first picture shown, and a way to draw the window's view to
// build/screens/<name>.png.

#include "menu_fixture.h"
#include "support/screenshot.h"

namespace toolbar_test {

class ToolbarScreens : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    ASSERT_TRUE(test_support::pumpUntil([&] {
      return remote->imagePaint() && remote->imagePaint()->painterView() &&
             remote->imagePaint()->painterView()->image() != nullptr;
    }, 5s));
    test_support::pumpFor(200ms);
  }
  void shoot(const std::string& name) {
    QWidget* view = window().view();
    test_support::pumpFor(150ms);
    view->repaint();
    test_support::pumpFor(50ms);
    norvane_test::saveScreen(*view, name);
  }
};

}  // namespace toolbar_test
