/*
 * Builds shell windows for tests and drives them with synthetic input. makeWindow finishes the
 * core binding before it runs the shell, then shows the view and waits until it is exposed. The
 * input helpers end in settle(), so a test can check the effects of posted work right after the
 * call.
 */
#include "toolkit_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "models/global_ffi.h"
#include "main/app_shell.h"
#include "models/platform_model.h"
#include "qt_test_support.h"

namespace toolkit_test {
namespace {

QCoro::Task<> bindCore(engine::Engine& window) {
  auto alive = engine::guard(window);
  co_await alive(models::platformFFI(window).init("main"));
  models::initGlobalFFI(window);
}

}  // namespace

std::unique_ptr<ToolkitWindow> makeWindow(common::ThemeMode mode, QSize size) {
  test_support::ensureQtApp();
  auto w = std::make_unique<ToolkitWindow>();
  w->controller = std::make_unique<engine::ViewController>(QStringList{}, nullptr);
  test_support::runTask(bindCore(w->engine()));
  // The shell's callback keeps this pointer; it stays valid when the unique_ptr is returned, since
  // the object itself does not move.
  ToolkitWindow* raw = w.get();
  main::runApp(w->engine(), "toolkit", [raw] { return raw->home = new QWidget; }, mode);
  w->view()->resize(size);
  w->view()->show();
  w->view()->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w->view()));
  settle();
  return w;
}

std::vector<std::string> visibleButtonTexts(QWidget* root) {
  std::vector<std::pair<int, std::string>> found;
  for (auto b : root->findChildren<QPushButton*>()) {
    if (b->isVisible()) found.emplace_back(b->mapTo(root, QPoint(0, 0)).x(), b->text().toStdString());
  }
  // Sorts by x, so the texts come out from left to right; buttons with the same x are ordered by
  // text.
  std::sort(found.begin(), found.end());
  std::vector<std::string> texts;
  for (auto& f : found) texts.push_back(f.second);
  return texts;
}

void clickAt(QWidget* widget, QPoint local) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, local);
  settle();
}

void click(QWidget* widget) { clickAt(widget, widget->rect().center()); }

void pressKey(Qt::Key key) {
  QWidget* target = QApplication::focusWidget();
  // Without a focused widget the key goes to the active window.
  if (!target) target = QApplication::activeWindow();
  ASSERT_TRUE(target) << "nothing to send the key to";
  QTest::keyClick(target, key);
  settle();
}

void typeText(const QString& text) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_TRUE(target) << "nothing has the focus";
  QTest::keyClicks(target, text);
  settle();
}

void settle() {
  // Handling one event can post another, so a single pass may not be enough; the fixed count keeps
  // the wait bounded.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

std::vector<nlohmann::json> argsOf(const std::string& operation) {
  std::vector<nlohmann::json> out;
  for (const auto& call : control::callsOf(operation)) out.push_back(call.values());
  return out;
}

}  // namespace toolkit_test
