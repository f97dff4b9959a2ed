/*
 * Reads and writes switch options as booleans, translates text keys, and answers small questions
 * about the build by asking the core. What a switch key is called decides which stored value turns
 * it on, so reads pass through option2bool and writes through bool2option with the same key.
 * Whether the client is custom, and the app's name, are cached per window in BuildFacts. The
 * defaultOption functions rest on the first of these through customOr.
 */
#include "common/common.h"

#include <optional>

#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/platform_model.h"
#include "models/state_model.h"

namespace common {
namespace {

// The window's two caches.
struct BuildFacts {
  // Unset until the core has been asked, which keeps a cached false apart from no answer yet.
  std::optional<bool> customClient;
  std::string appName;
};

using models::core;

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// These switches are on only when stored as "Y". The three whole names lack the prefix but follow
// the same rule.
bool isAllowKind(const std::string& key) {
  return startsWith(key, "allow-") || key == "stop-service" || key == "direct-server" || key == "force-always-relay";
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, or the loop would keep matching.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string translateWhole(engine::Engine& window, const std::string& key) {
  std::string text = models::platformFFI(window).translate(key, models::localeName());
  return replaceAll(std::move(text), "Kestrio", "Norvane");
}

std::string customOr(engine::Engine& window, const char* custom) { return isCustomClient(window) ? custom : ""; }

}  // namespace

std::string translate(engine::Engine& window, const std::string& key) {
  const std::string separator = ": ";
  // "Failed to open: timeout" is looked up as "Failed to open" and "timeout", then joined with ":
  // " again. Other keys are looked up whole, even when they contain the separator.
  if (!startsWith(key, "Failed to") || key.find(separator) == std::string::npos) return translateWhole(window, key);
  std::string out;
  size_t start = 0;
  while (true) {
    size_t at = key.find(separator, start);
    out += translateWhole(window, key.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    out += separator;
    start = at + separator.size();
  }
  return out;
}

// A value that is neither "Y" nor "N" takes the key's default: an empty one gives true for an
// "enable-" key and false for an "allow-" key.
bool option2bool(engine::Engine&, const std::string& key, const std::string& value) {
  if (startsWith(key, "enable-")) return value != "N";
  if (isAllowKind(key)) return value == "Y";
  return value != "N";
}

std::string bool2option(engine::Engine& window, const std::string& key, bool value) {
  // The two punch keys skip the build default and reach the last line, so true is written as an
  // explicit "Y" for them.
  if (startsWith(key, "enable-") && key != "enable-udp-punch" && key != "enable-ipv6-punch") {
    return value ? defaultOptionYes(window) : "N";
  }
  if (isAllowKind(key)) return value ? "Y" : defaultOptionNo(window);
  return value ? "Y" : "N";
}

bool mainGetBoolOptionSync(engine::Engine& window, const std::string& key) {
  return option2bool(window, key, core(window).mainGetOptionSync(key));
}

// The key is taken by value because it is used again after the wait, when a caller's string could
// be gone. The window is used again too, hence the guard around the wait.
QCoro::Task<bool> mainGetBoolOption(engine::Engine& window, std::string key) {
  auto alive = engine::guard(window);
  std::string value = co_await alive(core(window).mainGetOption(key));
  co_return option2bool(window, key, value);
}

QCoro::Task<> mainSetBoolOption(engine::Engine& window, std::string key, bool value) {
  co_await core(window).mainSetOption(key, bool2option(window, key, value));
}

bool mainGetLocalBoolOptionSync(engine::Engine& window, const std::string& key) {
  return option2bool(window, key, core(window).mainGetLocalOption(key));
}

QCoro::Task<> mainSetLocalBoolOption(engine::Engine& window, std::string key, bool value) {
  co_await core(window).mainSetLocalOption(key, bool2option(window, key, value));
}

// Only this one option is read per peer. Its "allow-" prefix means it is off unless stored as "Y".
bool mainGetPeerBoolOptionSync(engine::Engine& window, const std::string& peerId) {
  const std::string key = "allow-wayland-keyboard";
  return option2bool(window, key, core(window).mainGetPeerOptionSync(peerId, key));
}

bool isOptionFixed(engine::Engine& window, const std::string& key) { return core(window).mainIsOptionFixed(key); }

bool isCustomClient(engine::Engine& window) {
  auto& facts = window.global<BuildFacts>();
  if (!facts.customClient) facts.customClient = core(window).isCustomClient();
  return *facts.customClient;
}

std::string appName(engine::Engine& window) {
  auto& facts = window.global<BuildFacts>();
  if (facts.appName.empty()) facts.appName = core(window).mainGetAppNameSync();
  return facts.appName;
}

std::string defaultOptionYes(engine::Engine& window) { return customOr(window, "Y"); }
std::string defaultOptionNo(engine::Engine& window) { return customOr(window, "N"); }
std::string defaultOptionLang(engine::Engine& window) { return customOr(window, "default"); }
std::string defaultOptionTheme(engine::Engine& window) { return customOr(window, "system"); }
std::string defaultOptionWhitelist(engine::Engine& window) { return customOr(window, ","); }
std::string defaultOptionApproveMode(engine::Engine& window) { return customOr(window, "password-click"); }
std::string defaultOptionAccessMode(engine::Engine& window) { return customOr(window, "custom"); }

int64_t versionCmp(engine::Engine& window, const std::string& a, const std::string& b) {
  return core(window).versionToNumber(a) - core(window).versionToNumber(b);
}

bool isInputSourceUi(engine::Engine& window) { return state_model::stateGlobal(window).inputSource == "Input source 2"; }

}  // namespace common
