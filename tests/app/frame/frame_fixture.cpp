/*
 * Finds the frame and the tab controller of an engine's window and acts on them with synthetic Qt
 * events. Frame lookups climb from the engine's view to its top-level widget, so they give null
 * while there is no view. Enter and leave events go straight to the widget; settle then pumps the
 * event loop so that posted work runs before a test looks at the result.
 */
#include "frame_fixture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include "engine/engine.h"
#include "qt_test_support.h"

namespace frame_test {

desktop::DesktopTab* frameIn(engine::Engine& window) {
  QWidget* root = window.view() ? window.view()->window() : nullptr;
  auto frames = widgetsOf<desktop::DesktopTab>(root);
  return frames.empty() ? nullptr : frames.back();
}

std::shared_ptr<common::DesktopTabController> controllerOf(engine::Engine& window) {
  return common::windowTabController(window);
}

common::TabInfo tab(const std::string& key, std::function<void()> onClose) {
  common::TabInfo info;
  info.key = key;
  info.label = key;
  info.onClose = std::move(onClose);
  auto page = new QLabel(QString::fromStdString("page " + key));
  page->setAlignment(Qt::AlignCenter);
  page->setStyleSheet("color: white; font-size: 18px;");
  info.page = page;
  return info;
}

void hover(QWidget* widget, bool in) {
  if (in) {
    QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QEnterEvent enter(at, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
  }
}

void click(QWidget* widget, QPoint at, Qt::MouseButton button) {
  // QPoint(-1, -1) is the default argument and stands for the widget's centre.
  if (at == QPoint(-1, -1)) at = widget->rect().center();
  QTest::mouseClick(widget, button, Qt::NoModifier, at);
}

void settle() { test_support::pumpFor(std::chrono::milliseconds(30)); }

engine::Engine& FrameTest::remoteWith(const std::vector<std::string>& peers) {
  // The list must not be empty. Only the first peer goes through the main window; the others are
  // plain label pages added to the controller.
  openRemote(peers.front());
  EXPECT_TRUE(windows->waitForSub(1));
  engine::Engine& window = *windows->sub(1);
  auto controller = controllerOf(window);
  for (size_t i = 1; i < peers.size(); ++i) controller->add(tab(peers[i]));
  settle();
  return window;
}

}  // namespace frame_test
