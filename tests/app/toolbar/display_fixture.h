#pragma once
// The Display menu of a real remote window (its first picture shown): opening it until its read sections show,
// its rows top to bottom, and the peer shapes its sections need.
#include <QGraphicsOpacityEffect>

#include "common/overlay_host.h"
#include "common/shared_state.h"
#include "desktop/pages/view_camera_page.h"
#include "desktop/pages/view_camera_tab_page.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "menu_screens_fixture.h"

namespace toolbar_test {

class DisplayMenuTest : public ToolbarScreens {
 protected:
  void TearDown() override {
    if (ffi && ffi->connType == models::ConnType::defaultConn) {
      shared_state::PrivacyModeState.find(window(), kPeer).set("");
    }
    ffi.reset();
    delete camera;
    camera = nullptr;
    ToolbarScreens::TearDown();
  }
  // A camera window's tab page of another peer in the window's view, in place of the remote one; ffi is its session.
  void openCameraInView() {
    ffi.reset();
    delete page;
    page = nullptr;
    remote = nullptr;
    test_support::pumpFor(50ms);
    camera = new desktop::ViewCameraTabPage(window(), {{"windowId", 1}, {"id", kCameraPeer}});
    common::windowOverlay(window())->covered()->layout()->addWidget(camera);
    desktop::ViewCameraPage* shownPage = nullptr;
    ASSERT_TRUE(test_support::pumpUntil([&] { return (shownPage = camera->page(kCameraPeer)) != nullptr; }, 3s));
    ffi = shownPage->ffi();
    ASSERT_TRUE(test_support::pumpUntil([&] { return !ffi->ffiModel->waitingForFirstImage.get(); }, 5s));
    auto bar = [&] { return findAs<remote_toolbar::RemoteToolbar>(shownPage->toolbarSlot()); };
    ASSERT_TRUE(test_support::pumpUntil([&] { return bar() && bar()->root() && bar()->root()->isVisible(); }, 5s));
    test_support::pumpFor(100ms);
    cameraBar = bar();
  }
  // Opens the camera page's Display menu until its display switches show.
  void openCameraDisplay() {
    closeMenusIfOpen();
    auto button = findAs<remote_toolbar::IconSubmenuButton>(cameraBar->root(), "displayMenu");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(test_support::pumpUntil([&] { return !button->menuOpen(); }));
    click(button);
    ASSERT_TRUE(test_support::pumpUntil([&] { return entry("display:" + tr("Show quality monitor")) != nullptr; }, 3s));
    test_support::pumpFor(50ms);
  }
  // Opens the menu and waits until its last read section (the display switches) shows.
  void openDisplay() {
    openMenu("displayMenu");
    ASSERT_TRUE(test_support::pumpUntil([&] { return entry("display:" + tr("Show quality monitor")) != nullptr; }, 3s))
        << ::testing::PrintToString(shownEntries(""));
    test_support::pumpFor(30ms);
  }
  // The menu body of the shown entry.
  QWidget* bodyOf(const std::string& name) const {
    QWidget* shownEntry = entry(name);
    return shownEntry ? material_mod_popup_menu::MenuBody::of(shownEntry) : nullptr;
  }
  // The shown rows of the menu that holds the view-style items, top to bottom: each entry by its section (its
  // name up to ':'), one name for a run of the same section, and "---" for a divider.
  std::vector<std::string> rows() const {
    QWidget* body = bodyOf("view:original");
    if (!body) return {};
    std::vector<std::pair<int, std::string>> found;
    for (QWidget* w : body->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      const int y = w->mapTo(body, QPoint()).y();
      const std::string name = w->property(remote_toolbar::kEntryProperty).toString().toStdString();
      if (dynamic_cast<remote_toolbar::ToolbarMenuItem*>(w) && !name.empty()) {
        found.emplace_back(y, name.substr(0, name.find(':')));
      } else if (dynamic_cast<material_mod_popup_menu::PopupMenuDivider*>(w)) {
        found.emplace_back(y, "---");
      } else if (w->objectName() == "customScaleControls") {
        found.emplace_back(y, "customScale");
      }
    }
    std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [y, name] : found) {
      if (out.empty() || out.back() != name || name == "---") out.push_back(name);
    }
    return out;
  }
  // Chooses the view style through the menu and waits until the view has refitted to it.
  void useViewStyle(const std::string& style) {
    openDisplay();
    choose("view:" + style);
    ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->canvasModel->viewStyle.style == style; }, 3s)) << style;
    closeMenusIfOpen();
  }
  void closeMenusIfOpen() {
    if (!shownEntries("").empty()) closeMenus();
  }
  // A Windows peer offering everything the default sections show.
  void everySection() {
    shape({.additions = {{"is_installed", true}, {"idd_impl", "kestrio_idd"}}});
    ffi->ffiModel->pi->features.privacyMode = true;
    standin::control::script("session_alternative_codecs", standin::Answer{R"({"av1":true})"});
  }
  static constexpr const char* kCameraPeer = "987654321";
  desktop::ViewCameraTabPage* camera = nullptr;
  remote_toolbar::RemoteToolbar* cameraBar = nullptr;

  bool isEnabled(const std::string& name) const {
    auto shownEntry = entry(name);
    return shownEntry && shownEntry->isEnabled();
  }
  // Opens the submenu of that name.
  void openSubmenu(const std::string& name) {
    choose(name);
    test_support::pumpFor(50ms);
  }
};

}  // namespace toolbar_test
