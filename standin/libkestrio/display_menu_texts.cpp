#include "libkestrio/display_menu_texts.h"

#include <map>

namespace kestrio::standin {

std::optional<std::string> displayMenuText(const std::string& key) {
  static const std::map<std::string, std::string> texts = {
      {"privacy_mode_impl_mag_tip", "Mode 1"},
      {"privacy_mode_impl_virtual_display_tip", "Mode 2"},
      {"privacy_mode_impl_exclude_from_capture_tip", "Mode 3"},
      // The scroll styles, also of Settings → Display → "Default Scroll Style".
      {"ScrollAuto", "Auto scroll"},
      {"ScrollEdge", "Edge scroll"},
  };
  auto it = texts.find(key);
  if (it == texts.end()) return std::nullopt;
  return it->second;
}

}  // namespace kestrio::standin
