#pragma once
// A main window bound to the stand-in core with its window-wide session object, and helpers to push the
// core's global events and to read what reached the core.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QWidget>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/widgets/material_mod_popup_menu.h"
#include "engine/view_controller.h"
#include "libkestrio/peer_stores.h"
#include "libkestrio/test_control.h"
#include "models/model.h"
#include "qt_test_support.h"

namespace peers_test {

namespace control = kestrio::standin::control;
using kestrio::standin::Answer;
using namespace std::chrono_literals;

using test_support::UiLog;

std::vector<nlohmann::json> argsOf(const std::string& operation);
std::vector<std::string> callNames();
// A peer object as the core sends it.
nlohmann::json peerJson(const std::string& id, const std::string& hostname = "", const std::string& username = "",
                        const std::string& alias = "");

// The window's open popup menu, or null.
material_mod_popup_menu::MenuBody* openMenu(engine::Engine& window);
// Its items in order, none when no menu is open.
std::vector<material_mod_popup_menu::PopupMenuItem*> openMenuItems(engine::Engine& window);
// An item's text, and its check box (null for a plain row).
QString itemText(QWidget* item);
// The check box or radio mark of a menu item, or null.
QAbstractButton* itemCheck(QWidget* item);
// Presses and releases the mouse on the middle of the item, as a user picks it.
void clickItem(QWidget* item);

class PeersTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Scripts options before the window starts; then starts it.
  virtual void scriptBeforeStart() {}
  // The window's page.
  virtual QWidget* home() { return new QWidget; }
  engine::Engine& window() { return controller_->engine(); }
  models::FFI& ffi();
  // Pushes a global event to the window and waits until the loop has handled it.
  void push(const nlohmann::json& event);
  // The core sends its three lists again.
  void reloadCoreLists();
  // A load event of the list with these peers.
  void load(const std::string& event, const std::vector<nlohmann::json>& peers);

 private:
  std::unique_ptr<engine::ViewController> controller_;
};

}  // namespace peers_test
