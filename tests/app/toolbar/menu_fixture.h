#pragma once
// The remote window's toolbar with ways to shape the peer as the menus see it and to open and use them.
#include <QLabel>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/text_entries.h"
#include "models/cached_peer_data.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "libkestrio/option_store.h"
#include "models/peer_info.h"
#include "models/session_models.h"
#include "utils/inter_window.h"
#include "utils/launch_state.h"
#include "toolbar_fixture.h"

namespace toolbar_test {

struct PeerShape {
  std::string platform = "Windows";
  std::string version = "1.4.6";
  bool sas = false;
  nlohmann::json additions = nlohmann::json::object();
  models::PermissionMap permissions = {};
  bool viewOnly = false;
};

class MenuTest : public ToolbarTest {
 protected:
  void SetUp() override {
    ToolbarTest::SetUp();
    // The user's sessions open fitted to the window; a test that needs another style chooses it.
    kestrio::standin::writeOption(kestrio::standin::OptionStore::UserDefault, "view_style", "adaptive");
    beforeSessionStarts();
    openInView({1200, 800});
    ASSERT_TRUE(barShown());
    ffi = remote->ffi();
    ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->ffiModel->pi->infoReceived.get(); }));
    // The first picture dismisses the session's dialogs: the tests open theirs after it.
    ASSERT_TRUE(test_support::pumpUntil([&] { return !ffi->ffiModel->waitingForFirstImage.get(); }, 5s));
    test_support::pumpFor(100ms);
  }
  void TearDown() override {
    ffi.reset();
    ToolbarTest::TearDown();
  }
  // What a test sets up for the peer before the session starts.
  virtual void beforeSessionStarts() {}
  std::string tr(const std::string& key) { return common::translate(window(), key); }
  void shape(const PeerShape& peer) {
    models::PeerInfo& pi = *ffi->ffiModel->pi;
    pi.platform = peer.platform;
    pi.version = peer.version;
    pi.sasEnabled = peer.sas;
    pi.platformAdditions = peer.additions;
    ffi->elevationModel->onPeerInfo(pi);
    ffi->ffiModel->setPermissions(peer.permissions);
    ffi->ffiModel->_viewOnly = peer.viewOnly;
  }
  std::string sessionText() const { return ffi->sessionId.toString(QUuid::WithoutBraces).toStdString(); }
  // The shown entry of that name (its prefix and label).
  remote_toolbar::ToolbarMenuItem* entry(const std::string& name) const {
    for (auto* w : window_->view()->findChildren<remote_toolbar::ToolbarMenuItem*>()) {
      if (w->isVisible() && w->property(remote_toolbar::kEntryProperty).toString().toStdString() == name) return w;
    }
    return nullptr;
  }
  // The names of the shown named entries with that prefix, top to bottom.
  std::vector<std::string> shownEntries(const std::string& prefix) const {
    std::vector<std::pair<int, std::string>> found;
    for (auto* w : window_->view()->findChildren<remote_toolbar::ToolbarMenuItem*>()) {
      const std::string name = w->property(remote_toolbar::kEntryProperty).toString().toStdString();
      if (!w->isVisible() || name.empty() || name.rfind(prefix, 0) != 0) continue;
      found.emplace_back(w->mapTo(window_->view(), QPoint()).y(), name.substr(prefix.size()));
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& [y, name] : found) names.push_back(name);
    return names;
  }
  // Closes the open menus with a press outside them, on the topmost one's barrier (a submenu's closes every level).
  void closeMenus() {
    QWidget* top = nullptr;
    for (auto* open : window_->view()->findChildren<remote_toolbar::ToolbarMenuItem*>()) {
      if (!open->isVisible() || open->property(remote_toolbar::kEntryProperty).toString().isEmpty()) continue;
      QWidget* barrier = open->window();
      for (QWidget* w = open; w; w = w->parentWidget()) {
        if (w->objectName() == "menuBarrier") barrier = w;
      }
      if (!top || (barrier->parentWidget() == top->parentWidget() &&
                   barrier->parentWidget()->children().indexOf(barrier) > top->parentWidget()->children().indexOf(top))) {
        top = barrier;
      }
    }
    if (top) QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, QPoint(top->width() - 2, top->height() - 2));
    ASSERT_TRUE(test_support::pumpUntil([&] { return shownEntries("").empty(); })) << "a menu stayed open: " << ::testing::PrintToString(shownEntries(""));
  }
  // Opens the menu anew (closing any open one), until its entries show.
  void openMenu(const char* name) {
    closeMenus();
    // A menu closed by its entry counts as open until its closing is through; the bar may be built again
    // meanwhile, so the button is looked up on every pass.
    remote_toolbar::IconSubmenuButton* button = nullptr;
    ASSERT_TRUE(test_support::pumpUntil([&] {
      button = item<remote_toolbar::IconSubmenuButton>(name);
      return button && !button->menuOpen();
    })) << name << (button ? " stayed open" : " is not on the bar");
    click(button);
    test_support::pumpUntil([&] { return !shownEntries("").empty(); }, 2s);
    test_support::pumpFor(30ms);
  }
  void choose(const std::string& name) {
    QWidget* w = nullptr;
    ASSERT_TRUE(test_support::pumpUntil([&] { return (w = entry(name)) != nullptr; })) << "no entry " << name << " among " << ::testing::PrintToString(shownEntries(""));
    ASSERT_TRUE(w->isEnabled()) << name << " is disabled";
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    test_support::pumpFor(50ms);
  }
  // The shown dialog button with that translated label.
  common::DialogButton* dialogButton(const std::string& key) {
    for (auto* b : window_->view()->findChildren<common::DialogButton*>()) {
      if (b->isVisible() && b->text().toStdString() == tr(key)) return b;
    }
    return nullptr;
  }
  size_t count(const char* operation) { return argsOf(operation).size(); }
  // The peer tells of display 0 anew: its size, its original size and the sizes it supports.
  void announceDisplay(int width, int height, int originalWidth, int originalHeight,
                const std::vector<std::pair<int, int>>& supported) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [w, h] : supported) list.push_back({{"width", w}, {"height", h}});
    push(*ffi, standin::SessionEvent{nlohmann::json{{"name", "switch_display"},
                                                    {"display", "0"},
                                                    {"x", "0"},
                                                    {"y", "0"},
                                                    {"width", std::to_string(width)},
                                                    {"height", std::to_string(height)},
                                                    {"cursor_embedded", "0"},
                                                    {"original_width", std::to_string(originalWidth)},
                                                    {"original_height", std::to_string(originalHeight)},
                                                    {"resolutions", list.dump()}}
                                         .dump()});
    ASSERT_TRUE(test_support::pumpUntil([&] {
      const models::PeerInfo& pi = *ffi->ffiModel->pi;
      return ffi->ffiModel->_shownRect && ffi->ffiModel->_shownRect->width() == width &&
             pi.displays.items().at(0).originalWidth == originalWidth && pi.resolutions.size() == supported.size();
    })) << "shown " << (ffi->ffiModel->_shownRect ? ffi->ffiModel->_shownRect->width() : -1) << " original "
        << ffi->ffiModel->pi->displays.items().at(0).originalWidth << " sizes " << ffi->ffiModel->pi->resolutions.size();
  }

  std::shared_ptr<models::FFI> ffi;
};

}  // namespace toolbar_test
