#pragma once
// A window whose core binding is ready, running the application shell (with its navigator overlay) on a
// shown view, and helpers to click and type into it.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/theme.h"
#include "engine/view_controller.h"
#include "libkestrio/test_control.h"

namespace toolkit_test {

namespace control = kestrio::standin::control;

struct ToolkitWindow {
  std::unique_ptr<engine::ViewController> controller;
  engine::Engine& engine() { return controller->engine(); }
  QWidget* view() { return controller->view(); }
  // The shell's home view.
  QWidget* home = nullptr;
};

std::unique_ptr<ToolkitWindow> makeWindow(common::ThemeMode mode = common::ThemeMode::light,
                                          QSize size = QSize(800, 600));

// The widget of type W whose text is the given one, visible under root; null when none.
template <typename W>
W* findByText(QWidget* root, const QString& text) {
  for (W* w : root->findChildren<W*>()) {
    if (w->isVisible() && w->text() == text) return w;
  }
  return nullptr;
}

std::vector<std::string> visibleButtonTexts(QWidget* root);
void clickAt(QWidget* widget, QPoint local);
void click(QWidget* widget);
void pressKey(Qt::Key key);
void typeText(const QString& text);
// Lets the posted work of the loop run.
void settle();

std::vector<nlohmann::json> argsOf(const std::string& operation);

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override { control::reset(); }
  void TearDown() override { control::reset(); }
};

}  // namespace toolkit_test
