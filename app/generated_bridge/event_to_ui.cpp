/*
 * Writes an event as text, with std::visit choosing the form by the alternative held.
 */
#include "generated_bridge/event_to_ui.h"

namespace bridge {

std::string EventToUI::toString() const {
  struct Text {
    std::string operator()(const Event& item) const { return "EventToUI.event(field0: " + item.field0 + ")"; }
    std::string operator()(const Rgba& item) const {
      return "EventToUI.rgba(field0: " + std::to_string(item.field0) + ")";
    }
    std::string operator()(const Texture& item) const {
      return "EventToUI.texture(field0: " + std::to_string(item.field0) +
             ", field1: " + (item.field1 ? "true" : "false") + ")";
    }
  };
  // Text needs an overload for each alternative of the variant, or this line does not compile.
  return std::visit(Text{}, value_);
}

}  // namespace bridge
