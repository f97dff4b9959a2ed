#pragma once
// Shared helpers of every screen: platform flags, translation, switch options, build defaults and caches.
#include <QString>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace common {

// Fixed for the macOS desktop.
inline constexpr bool isDesktop = true;
inline constexpr bool isMacOS = true;
inline constexpr bool isWindows = false;
inline constexpr bool isLinux = false;
inline constexpr bool isAndroid = false;
inline constexpr bool isIOS = false;
inline constexpr bool isMobile = isAndroid || isIOS;
inline constexpr bool isWeb = false;
inline constexpr bool isWebDesktop = false;

// The visible form of a text key, in the window's locale, with the core's name replaced by ours.
std::string translate(engine::Engine& window, const std::string& key);
// translate as a QString, for widgets.
QString qtr(engine::Engine& window, const std::string& key);

bool option2bool(engine::Engine& window, const std::string& key, const std::string& value);
std::string bool2option(engine::Engine& window, const std::string& key, bool value);

bool mainGetBoolOptionSync(engine::Engine& window, const std::string& key);
QCoro::Task<bool> mainGetBoolOption(engine::Engine& window, std::string key);
QCoro::Task<> mainSetBoolOption(engine::Engine& window, std::string key, bool value);
bool mainGetLocalBoolOptionSync(engine::Engine& window, const std::string& key);
QCoro::Task<> mainSetLocalBoolOption(engine::Engine& window, std::string key, bool value);
bool mainGetPeerBoolOptionSync(engine::Engine& window, const std::string& peerId);
bool isOptionFixed(engine::Engine& window, const std::string& key);

// Asked of the core once per window.
bool isCustomClient(engine::Engine& window);
// Asked of the core until it answers a non-empty name.
std::string appName(engine::Engine& window);

std::string defaultOptionYes(engine::Engine& window);
std::string defaultOptionNo(engine::Engine& window);
std::string defaultOptionLang(engine::Engine& window);
std::string defaultOptionTheme(engine::Engine& window);
std::string defaultOptionWhitelist(engine::Engine& window);
std::string defaultOptionApproveMode(engine::Engine& window);
std::string defaultOptionAccessMode(engine::Engine& window);

// Negative, zero or positive as version a is older than, equal to or newer than b.
int64_t versionCmp(engine::Engine& window, const std::string& a, const std::string& b);

bool isInputSourceUi(engine::Engine& window);

}  // namespace common
