/*
 * Gives each window a replaceable maker of dialog stacks; until another is assigned through the
 * returned reference, it makes stacks whose calls do nothing.
 */
#include "models/dialog_stack.h"

#include "engine/engine.h"

namespace models {

namespace {

class EmptyDialogStack : public DialogStack {
 public:
  void dismissAll() override {}
  void dismissByTag(const std::string&) override {}
};

struct WindowDialogStacks {
  DialogStackFactory factory = [](engine::Engine&) { return std::make_unique<EmptyDialogStack>(); };
};

}  // namespace

DialogStackFactory& dialogStackFactory(engine::Engine& window) { return window.global<WindowDialogStacks>().factory; }

}  // namespace models
