#pragma once
// Window and link kinds, the theme names sent to the launcher and the named constants of the window frame.
#include <optional>
#include <string>

namespace consts {

enum class WindowType { Main, RemoteDesktop, FileTransfer, ViewCamera, PortForward, Terminal, Unknown };

// The kind of a window-arguments "type": 0 to 5, anything else Unknown.
WindowType windowTypeFromIndex(long long index);
// "Main", "RemoteDesktop", ... "Unknown".
std::string windowTypeName(WindowType type);
std::optional<WindowType> windowTypeFromName(const std::string& name);

// What a window engine runs; compared by identity only.
enum class DesktopType { main, cm, remote, fileTransfer, viewCamera, portForward, terminal };

enum class UriLinkType { remoteDesktop, fileTransfer, viewCamera, portForward, rdp, terminal };

enum class SvcStatus { notReady, connecting, ready };

enum class SystemWindowTheme { light, dark };
// The "themeName" sent to the launcher.
std::string systemWindowThemeName(SystemWindowTheme theme);

inline constexpr double kWindowBorderWidth = 1.0;
inline constexpr double kNewWindowOffset = 30.0;
inline constexpr double kDragToResizeAreaPadding = 0.0;
inline constexpr double kResizeEdgeSize = 5.0;
inline constexpr double kTabBarHeight = 28.0;

// A box shared by views and their callbacks without notifying anyone.
template <typename T>
struct SimpleWrapper {
  T value;
};

// Blanks become no-break spaces, so that labels do not wrap between words.
std::string nonBreaking(const std::string& text);

}  // namespace consts
