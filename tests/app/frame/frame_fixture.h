#pragma once
// Window frames on real window engines: the started main window and the session windows it opens, with
// ways to reach their frames, chips and title bars and to act on them as a user does.
#include <QPoint>
#include <QWidget>
#include <string>
#include <vector>

#include "common/widgets/action_icon.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/tab_chip.h"
#include "desktop/widgets/tab_strip.h"
#include "windows_fixture.h"

namespace frame_test {

using windows_test::Windows;
namespace control = kestrio::standin::control;

// The frame shown in the window (the newest one when there are several).
desktop::DesktopTab* frameIn(engine::Engine& window);
std::shared_ptr<common::DesktopTabController> controllerOf(engine::Engine& window);
// A tab with a page of its own.
common::TabInfo tab(const std::string& key, std::function<void()> onClose = {});
// Widgets below root of type W (whether or not W has a meta-object).
template <typename W>
std::vector<W*> widgetsOf(QWidget* root) {
  std::vector<W*> found;
  if (!root) return found;
  for (QWidget* child : root->findChildren<QWidget*>()) {
    if (auto w = dynamic_cast<W*>(child)) found.push_back(w);
  }
  return found;
}

void hover(QWidget* widget, bool in);
void click(QWidget* widget, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton);
// Lets posted work and views settle.
void settle();

class FrameTest : public windows_test::MainWindowTest {
 protected:
  // A remote-desktop window (id 1) with a tab per peer, the first one opened through the main window.
  engine::Engine& remoteWith(const std::vector<std::string>& peers);
  engine::Engine& sub(int64_t id) { return *windows->sub(id); }
};

}  // namespace frame_test
