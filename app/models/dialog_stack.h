#pragma once
// The part of a session's dialog stack that the session models use. The toolkit's dialog manager fills
// the slot; a window without one gets a stack that holds no dialogs.
#include <functional>
#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace models {

class DialogStack {
 public:
  virtual ~DialogStack() = default;
  virtual void dismissAll() = 0;
  virtual void dismissByTag(const std::string& tag) = 0;
};

using DialogStackFactory = std::function<std::unique_ptr<DialogStack>(engine::Engine&)>;
// The window's maker of session dialog stacks.
DialogStackFactory& dialogStackFactory(engine::Engine& window);

}  // namespace models
