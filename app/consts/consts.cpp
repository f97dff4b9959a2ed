/*
 * Maps window kinds to indexes and names and back, names a theme for the launcher, and swaps
 * blanks for no-break spaces.
 */
#include "consts/consts.h"

#include <array>

namespace consts {
namespace {
// Indexed by the enum's value, so the order must follow WindowType: Terminal is 5, Unknown is 6.
constexpr std::array<const char*, 7> kWindowTypeNames = {"Main",       "RemoteDesktop", "FileTransfer", "ViewCamera",
                                                         "PortForward", "Terminal",      "Unknown"};
}

WindowType windowTypeFromIndex(long long index) {
  if (index < 0 || index > 5) return WindowType::Unknown;
  return static_cast<WindowType>(index);
}

std::string windowTypeName(WindowType type) { return kWindowTypeNames[static_cast<size_t>(type)]; }

std::optional<WindowType> windowTypeFromName(const std::string& name) {
  for (size_t i = 0; i < kWindowTypeNames.size(); ++i) {
    if (name == kWindowTypeNames[i]) return static_cast<WindowType>(i);
  }
  return std::nullopt;
}

std::string systemWindowThemeName(SystemWindowTheme theme) { return theme == SystemWindowTheme::light ? "light" : "dark"; }

std::string nonBreaking(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') {
      // The two UTF-8 bytes of U+00A0, so the text grows by one byte per blank.
      out += "\xc2\xa0";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace consts
