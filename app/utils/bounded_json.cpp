#include "utils/bounded_json.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace bounded_json {

namespace {

// An escape shortens a text at most sixfold ("\\u0041" is one byte).
constexpr size_t kMostEscapeRatio = 6;

// "\"<key>\" is longer than <most> KB", "A text …" without a key, "A key …" for a key.
std::string tooLongText(const std::string& key, size_t most, bool isKey = false) {
  const std::string what = isKey ? "A key" : key.empty() ? std::string("A text") : "\"" + key + "\"";
  return what + " is longer than " + std::to_string(most >> 10) + " KB";
}

// Before the parser copies any of it: a text whose written form is so long that it cannot be within most once
// read is refused by the key it stands under (the latest key before it, as the reader names it).
void refuseTextsFarTooLong(std::string_view text, size_t most) {
  std::string key;
  for (size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at)) {
    size_t end = at + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    const std::string_view written = text.substr(at + 1, std::min(end, text.size()) - at - 1);
    size_t next = end + 1;
    while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next]))) ++next;
    const bool isKey = next < text.size() && text[next] == ':';
    if (written.size() > most * kMostEscapeRatio) throw TextTooLong(tooLongText(key, most, isKey));
    if (isKey) key = written;
    at = end + 1;
  }
}

// Builds the document from the parser's steps, each container counted and each text measured before the
// document takes it; texts and keys are moved in from the parser's buffer, not copied.
class BoundedReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  BoundedReader(Json& result, std::optional<size_t> mostTextBytes) : root_(result), mostTextBytes_(mostTextBytes) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return put(Json(value)); }
  bool string(string_t& value) {
    if (mostTextBytes_ && value.size() > *mostTextBytes_) throw TextTooLong(tooLongText(key_, *mostTextBytes_));
    return put(Json(std::move(value)));
  }
  bool binary(binary_t& value) { return put(Json::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(string_t& name) {
    if (mostTextBytes_ && name.size() > *mostTextBytes_) throw TextTooLong(tooLongText(key_, *mostTextBytes_, true));
    key_ = name;
    member_ = &(*open_.back())[std::move(name)];
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    throw error;
  }

 private:
  // Where the value goes: the root, the end of the open list, or the member the latest key named.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    *member_ = std::move(value);
    return member_;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    if (static_cast<int>(open_.size()) >= kMostDepth) throw TooDeep();
    // Only the innermost open container grows, so the pointers to those around it stay.
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::optional<size_t> mostTextBytes_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
  std::string key_;
};

}  // namespace

TooDeep::TooDeep() : std::runtime_error("The answer is nested more than " + std::to_string(kMostDepth) + " levels deep") {}

Json parse(std::string_view text, std::optional<size_t> mostTextBytes) {
  if (mostTextBytes) refuseTextsFarTooLong(text, *mostTextBytes);
  Json result;
  BoundedReader reader(result, mostTextBytes);
  Json::sax_parse(text, &reader);
  return result;
}

Json parseOrDiscarded(std::string_view text) {
  try {
    return parse(text);
  } catch (const Json::exception&) {
  } catch (const TooDeep&) {
  }
  return Json(Json::value_t::discarded);
}

}  // namespace bounded_json
