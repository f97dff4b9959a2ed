#pragma once
// The children of the toolbar's Control, Display and Keyboard menus: each is asked at every build of its
// menu, with what the toolbar knows of the session.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Engine;
}
namespace models {
class FFI;
}

namespace remote_toolbar {

class IconSubmenuButton;

struct MenuSlotContext {
  engine::Engine& window;
  std::string id;
  std::shared_ptr<models::FFI> ffi;
  std::function<void(bool)> setFullscreen;
  // Makes the plug-in entries of the Display menu.
  std::function<QWidget*()> pluginItem;
};

std::vector<QWidget*> controlMenuChildren(const MenuSlotContext& context, IconSubmenuButton& button);
std::vector<QWidget*> displayMenuChildren(const MenuSlotContext& context, IconSubmenuButton& button);
std::vector<QWidget*> keyboardMenuChildren(const MenuSlotContext& context, IconSubmenuButton& button);

}  // namespace remote_toolbar
