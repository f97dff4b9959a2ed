/*
 * Turns a codec record into JSON text by appending strings, so the field order is fixed by the
 * code. Both public functions share one path: the config writer calls the list writer for each of
 * the two lists, and that calls the entry writer. A Layout passed down supplies the whitespace, so
 * the two forms differ in nothing else.
 */
#include <cstddef>
#include <nlohmann/json.hpp>

#include "common/hwcodec/hwcodec_json.h"

namespace grablo::common::hwcodec {
namespace {

// Where the separators go: none for the compact form, lines and indentation for the pretty one.
struct Layout {
  bool pretty = false;

  std::string line(int depth) const {
    // A depth of 2 gives a line break and four spaces in the pretty form, and an empty string in
    // the compact one.
    return pretty ? "\n" + std::string(static_cast<std::size_t>(depth) * 2, ' ') : std::string();
  }
  const char* colon() const { return pretty ? ": " : ":"; }
};

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// `depth` is the level of the entry's own braces, with its fields one deeper. The caller has
// already written the indentation before the opening brace.
std::string write_entry(const CodecInfo& info, const Layout& layout, int depth) {
  const std::string inner = layout.line(depth + 1);
  std::string out = "{" + inner + "\"name\"" + layout.colon() + json_string(info.name);
  out += "," + inner + "\"format\"" + layout.colon() + json_string(codec_format_name(info.format));
  out += "," + inner + "\"priority\"" + layout.colon() + std::to_string(info.priority);
  out += "," + inner + "\"hwdevice\"" + layout.colon() +
         json_string(hw_device_type_name(info.hwdevice));
  return out + layout.line(depth) + "}";
}

std::string write_list(const std::vector<CodecInfo>& list, const Layout& layout, int depth) {
  // Without this case the pretty form would put a line break between the brackets of an empty
  // list.
  if (list.empty()) return "[]";
  std::string out = "[";
  for (std::size_t index = 0; index < list.size(); ++index) {
    if (index > 0) out += ",";
    out += layout.line(depth + 1) + write_entry(list[index], layout, depth + 1);
  }
  return out + layout.line(depth) + "]";
}

std::string write_config(const HwCodecConfig& config, const Layout& layout) {
  const std::string inner = layout.line(1);
  std::string out =
      "{" + inner + "\"signature\"" + layout.colon() + std::to_string(config.signature);
  out += "," + inner + "\"ram_encode\"" + layout.colon() + write_list(config.ram_encode, layout, 1);
  out += "," + inner + "\"ram_decode\"" + layout.colon() + write_list(config.ram_decode, layout, 1);
  return out + layout.line(0) + "}";
}

}  // namespace

std::string hwcodec_config_to_json(const HwCodecConfig& config) {
  return write_config(config, Layout{false});
}

std::string hwcodec_config_to_pretty_json(const HwCodecConfig& config) {
  return write_config(config, Layout{true});
}

}  // namespace grablo::common::hwcodec
