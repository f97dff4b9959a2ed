#pragma once
// A real remote window of a simulated peer with its first picture shown, and a way to draw the window's view to
// build/screens/<name>.png.
#include <QDir>

#include "menu_fixture.h"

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
    QDir().mkpath(NORVANE_SCREENS_DIR);
    const std::string file = std::string(NORVANE_SCREENS_DIR) + "/" + name + ".png";
    QWidget* view = window().view();
    test_support::pumpFor(150ms);
    view->repaint();
    test_support::pumpFor(50ms);
    EXPECT_TRUE(view->grab().save(QString::fromStdString(file), "PNG")) << file;
  }
};

}  // namespace toolbar_test
