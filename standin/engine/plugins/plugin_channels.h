/*
 * Gives both ends of a channel one constant for its name, so an edit here reaches them together,
 * while a name typed by hand elsewhere would silently stop matching. Being inline, the constants
 * can be defined in a header that many source files include.
 */
#pragma once
// Channel names shared by the plug-ins and the App code that calls them.
namespace engine::channels {
inline constexpr const char* kWindowManager = "window_manager";
inline constexpr const char* kMultiWindow = "multi_window";
inline constexpr const char* kInterWindow = "multi_window/calls";
inline constexpr const char* kScreenList = "screen_list";
inline constexpr const char* kDeviceInfo = "device_info";
inline constexpr const char* kPackageInfo = "package_info";
inline constexpr const char* kPaths = "paths";
inline constexpr const char* kUrlLauncher = "url_launcher";
inline constexpr const char* kFilePicker = "file_picker";
inline constexpr const char* kCustomCursor = "custom_cursor";
inline constexpr const char* kDeepLinks = "deep_links";
inline constexpr const char* kWakeLock = "wake_lock";
inline constexpr const char* kWindowSize = "window_size";
}  // namespace engine::channels
