#pragma once
// A remote window's tab page shown in its window's view (so that menus stand over it), on a simulated
// Windows peer with two displays, with a way to find its session toolbar.
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "models/global_ffi.h"
#include "common/overlay_host.h"
#include "desktop/pages/remote_image.h"
#include "desktop/pages/remote_page.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "desktop/widgets/remote_toolbar/remote_toolbar.h"
#include "libkestrio/simulated_peer.h"
#include "models/platform_model.h"
#include "remote_window_fixture.h"

namespace toolbar_test {

using namespace session_test;
namespace standin = kestrio::standin;

inline constexpr const char* kPeer = "123456789";

// The first descendant of that kind (and name, when given); the toolbar's classes have no meta-object, so
// findChild cannot tell them apart.
template <typename W>
W* findAs(const QWidget* parent, const char* name = nullptr) {
  if (!parent) return nullptr;
  for (QWidget* child : parent->findChildren<QWidget*>()) {
    if (name && child->objectName() != name) continue;
    if (auto found = dynamic_cast<W*>(child)) return found;
  }
  return nullptr;
}

template <typename W>
std::vector<W*> allOf(const QWidget* parent) {
  std::vector<W*> out;
  if (!parent) return out;
  for (QWidget* child : parent->findChildren<QWidget*>()) {
    if (auto found = dynamic_cast<W*>(child)) out.push_back(found);
  }
  return out;
}

class ToolbarTest : public RemoteWindowTest {
 protected:
  void SetUp() override {
    RemoteWindowTest::SetUp();
    // The chat reads the window's own session object.
    if (!window().registry().find<models::FFI>()) models::initGlobalFFI(window());
    standin::control::simulatePeer({.displays = 2, .platform = "Windows", .framesPerSecond = 2});
  }
  // The tab page in the window's view, the toolbar of its first tab shown.
  void openInView(QSize size = {1000, 640}) {
    QWidget* view = window().view();
    ASSERT_NE(view, nullptr);
    QWidget* covered = common::windowOverlay(window())->covered();
    page = new desktop::ConnectionTabPage(window(), {{"windowId", 1}, {"id", kPeer}});
    if (!covered->layout()) new QVBoxLayout(covered);
    covered->layout()->setContentsMargins(0, 0, 0, 0);
    covered->layout()->addWidget(page);
    view->resize(size);
    view->show();
    remote = page->page(kPeer);
    ASSERT_NE(remote, nullptr);
    waitForFirstPicture();
  }
  // The page builds its layers again, the toolbar with them, once the first picture arrived.
  void waitForFirstPicture() {
    ASSERT_TRUE(test_support::pumpUntil([&] { return !remote->ffi()->ffiModel->waitingForFirstImage.get(); }, 5s));
    test_support::pumpFor(20ms);
  }
  // The visible widget of that name in the window's view (closed menus are hidden at once, deleted later).
  QWidget* shown(const char* name) const {
    for (QWidget* w : window_->view()->findChildren<QWidget*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  // Waits until the named widget is shown and takes the pointer, then clicks it.
  void clickShown(const char* name) {
    QWidget* target = nullptr;
    const bool ready = test_support::pumpUntil([&] {
      target = shown(name);
      if (!target) return false;
      QWidget* under = QApplication::widgetAt(target->mapToGlobal(target->rect().center()));
      return under == target || target->isAncestorOf(under);
    });
    ASSERT_TRUE(ready) << name << " did not show";
    click(target);
  }
  // The tab page as a window of its own, on a peer with one display.
  void openAlone() {
    standin::control::simulatePeer({.framesPerSecond = 2});
    remote = open({{"windowId", 1}, {"id", kPeer}})->page(kPeer);
    ASSERT_NE(remote, nullptr);
    waitForFirstPicture();
  }
  remote_toolbar::RemoteToolbar* toolbar() const {
    QWidget* slot = remote ? remote->toolbarSlot() : nullptr;
    return findAs<remote_toolbar::RemoteToolbar>(slot);
  }
  // Until the toolbar shows its bar (or its handle alone).
  ::testing::AssertionResult barShown() {
    if (test_support::pumpUntil([&] { return toolbar() && toolbar()->root() && toolbar()->root()->isVisible(); }, 5s)) {
      test_support::pumpFor(50ms);
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the toolbar did not show";
  }
  template <typename W = QWidget>
  W* item(const char* name) const {
    return toolbar() ? findAs<W>(toolbar()->root(), name) : nullptr;
  }
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QWidget* under = QApplication::widgetAt(widget->mapToGlobal(widget->rect().center()));
    ASSERT_TRUE(under == widget || widget->isAncestorOf(under))
        << "covered by " << (under ? under->objectName().toStdString() + " " + typeid(*under).name() : "nothing");
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    test_support::pumpFor(20ms);
  }
  std::vector<nlohmann::json> sentMice() {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& args : argsOf("session_send_mouse")) {
      nlohmann::json parsed = nlohmann::json::parse(args[1].get<std::string>(), nullptr, false);
      if (!parsed.is_discarded()) out.push_back(parsed);
    }
    return out;
  }
  // The region around the painted image.
  QWidget* imageRegion() const {
    desktop::ImagePaint* image = remote ? remote->imagePaint() : nullptr;
    return image && image->painterView() ? image->painterView()->parentWidget() : nullptr;
  }
  // This side holds the peer's mouse once the peer's own pointer has rested.
  void takeMouseControl() {
    ASSERT_TRUE(test_support::pumpUntil([&] { return imageRegion() != nullptr; }, 5s));
    models::CursorModel& cursor = *remote->ffi()->cursorModel;
    ASSERT_TRUE(test_support::pumpUntil([&] { return !cursor.isPeerControlProtected(); }, 3s));
    cursor.gotMouseControl = true;
  }
  // The values the session option writes stored for the key, oldest first.
  std::vector<std::string> peerOptionWrites(const std::string& key) {
    std::vector<std::string> out;
    for (const nlohmann::json& args : argsOf("session_peer_option")) {
      if (args[1] == key) out.push_back(args[2].get<std::string>());
    }
    return out;
  }
  void TearDown() override {
    // The menus and the chat window stand on the window's overlay.
    delete page;
    page = nullptr;
    test_support::pumpFor(50ms);
    RemoteWindowTest::TearDown();
  }

  desktop::RemotePage* remote = nullptr;
};

}  // namespace toolbar_test
