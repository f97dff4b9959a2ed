/*
 * Turns one JSON profile into an AbProfile and gives the display texts for share rules and pull
 * kinds. Missing or null texts become empty, while a wrong type throws, so a malformed profile
 * yields no partly filled result.
 */
#include "models/ab_profile.h"

#include "common/common.h"
#include "common/tovs/record_bounds.h"

namespace models {

namespace {

// The length is checked through a reference before the text is copied, and it counts bytes, not
// characters.
std::string textOrEmpty(const AbJson& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return {};
  if (!it->is_string()) throw std::runtime_error(std::string("profile ") + key + " is not a text");
  if (it->get_ref<const std::string&>().size() > tovs::kMostRecordTextBytes) throw std::runtime_error("profile " + tovs::tooLongText(key));
  return it->get<std::string>();
}

}  // namespace

AbProfile AbProfile::fromJson(const AbJson& json) {
  if (!json.is_object()) throw std::runtime_error("profile is not an object");
  AbProfile profile;
  profile.guid = textOrEmpty(json, "guid");
  profile.name = textOrEmpty(json, "name");
  profile.owner = textOrEmpty(json, "owner");
  // The note is not kept, but this call still rejects a profile whose note is not a text or is too
  // long.
  textOrEmpty(json, "note");
  if (auto it = json.find("info"); it != json.end()) profile.info = *it;
  if (auto it = json.find("rule"); it != json.end() && !it->is_null()) {
    // A JSON number such as 2.0 is a float and is rejected. A missing or null rule stays 0, which
    // desc shows as "0".
    if (!it->is_number_integer()) throw std::runtime_error("profile rule is not an integer");
    profile.rule = it->get<int>();
  }
  return profile;
}

std::string ShareRule::desc(engine::Engine& window, int rule) {
  switch (rule) {
    case read:
      return common::translate(window, "Read-only");
    case readWrite:
      return common::translate(window, "Read/Write");
    case fullControl:
      return common::translate(window, "Full Control");
    default:
      return std::to_string(rule);
  }
}

std::string forcePullText(ForcePullAb force) {
  return force == ForcePullAb::listAndCurrent ? "ForcePullAb.listAndCurrent" : "ForcePullAb.current";
}

}  // namespace models
