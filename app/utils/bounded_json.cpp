#include "utils/bounded_json.h"

#include <string>

namespace bounded_json {

TooDeep::TooDeep() : std::runtime_error("The answer is nested more than " + std::to_string(kMostDepth) + " levels deep") {}

Json parse(std::string_view text) {
  // The depth handed over is the number of containers around the one that opens.
  const Json::parser_callback_t bounded = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= kMostDepth) {
      throw TooDeep();
    }
    return true;
  };
  return Json::parse(text, bounded);
}

Json parseOrDiscarded(std::string_view text) {
  try {
    return parse(text);
  } catch (const Json::parse_error&) {
  } catch (const TooDeep&) {
  }
  return Json(Json::value_t::discarded);
}

}  // namespace bounded_json
