/*
 * Answers yes-or-no questions about the Security settings from options read synchronously through
 * the platform bridge at each call; no answer is kept here.
 */
#include "common/security_guards.h"

#include <string>

#include "engine/engine.h"
#include "models/platform_model.h"

namespace common {

namespace {

// The match is exact: an empty value or a lower-case "y" leaves the guard off.
bool builtinYes(engine::Engine& window, const std::string& key) {
  return models::platformFFI(window).ffiBind().mainGetBuildinOption(key) == "Y";
}

}  // namespace

bool isUnlockPinDisabled(engine::Engine& window) { return builtinYes(window, "disable-unlock-pin"); }
bool isChangeIdDisabled(engine::Engine& window) { return builtinYes(window, "disable-change-id"); }
bool isChangePermanentPasswordDisabled(engine::Engine& window) {
  return builtinYes(window, "disable-change-permanent-password");
}

bool whitelistNotEmpty(engine::Engine& window) {
  const std::string value = models::platformFFI(window).ffiBind().mainGetOptionSync("whitelist");
  return !value.empty() && value != ",";
}

}  // namespace common
