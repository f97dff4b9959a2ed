#pragma once
// The items of the session toolbar that act on the tab's toolbar state or the session directly: Pin, mobile
// actions, Chat, voice call, Record and Close. Each answers null when it has nothing to show.
#include <QWidget>
#include <memory>
#include <string>

namespace engine {
class Engine;
}
namespace models {
class FFI;
}
namespace desktop {
class ToolbarState;
}

namespace remote_toolbar {

QWidget* pinMenu(engine::Engine& window, std::shared_ptr<desktop::ToolbarState> state);
QWidget* mobileActionMenu(engine::Engine& window, std::shared_ptr<models::FFI> ffi);
QWidget* chatMenu(engine::Engine& window, std::shared_ptr<models::FFI> ffi);
QWidget* voiceCallMenu(engine::Engine& window, std::shared_ptr<models::FFI> ffi);
QWidget* recordMenu(engine::Engine& window, std::shared_ptr<models::FFI> ffi);
QWidget* closeMenu(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi);

}  // namespace remote_toolbar
