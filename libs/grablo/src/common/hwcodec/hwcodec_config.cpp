/*
 * Translates codec formats and device types to and from their text names and renders a
 * configuration as one line of debug text. Both directions share one table per enum, indexed by
 * the enumerator's number, so a name that is written can be looked up again. The debug text is
 * built from the inside out: entry, list, then the whole configuration.
 */
#include "common/hwcodec/hwcodec_config.h"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>

namespace grablo::common::hwcodec {
namespace {

// The order must match CodecFormat, since the position is the value: "VP9" at index 3 is
// CodecFormat::VP9.
constexpr std::array<std::string_view, 5> kFormatNames = {"H264", "H265", "VP8", "VP9", "AV1"};

// Same rule for HwDeviceType: a new enumerator needs its name at the same position.
constexpr std::array<std::string_view, 12> kDeviceNames = {
    "AV_HWDEVICE_TYPE_NONE",         "AV_HWDEVICE_TYPE_VDPAU",      "AV_HWDEVICE_TYPE_CUDA",
    "AV_HWDEVICE_TYPE_VAAPI",        "AV_HWDEVICE_TYPE_DXVA2",      "AV_HWDEVICE_TYPE_QSV",
    "AV_HWDEVICE_TYPE_VIDEOTOOLBOX", "AV_HWDEVICE_TYPE_D3D11VA",    "AV_HWDEVICE_TYPE_DRM",
    "AV_HWDEVICE_TYPE_OPENCL",       "AV_HWDEVICE_TYPE_MEDIACODEC", "AV_HWDEVICE_TYPE_VULKAN"};

// The index of the first exact match becomes the enum value; an unknown name gives nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> find_name(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t index = 0; index < N; ++index) {
    if (names[index] == name) return static_cast<Enum>(index);
  }
  return std::nullopt;
}

// Quotes and escapes text as a JSON string. The replace handler substitutes invalid UTF-8, where
// the default handler would throw, so logging a malformed name does not fail.
std::string quoted(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An absent mc_name prints as None and a present one as Some("..."); format and device names stand
// without quotes.
std::string codec_info_debug(const CodecInfo& info) {
  std::string out = "CodecInfo { name: " + quoted(info.name) + ", mc_name: ";
  out += info.mc_name ? "Some(" + quoted(*info.mc_name) + ")" : std::string("None");
  out += ", format: ";
  out += codec_format_name(info.format);
  out += ", priority: " + std::to_string(info.priority) + ", hwdevice: ";
  out += hw_device_type_name(info.hwdevice);
  return out + " }";
}

std::string codec_list_debug(const std::vector<CodecInfo>& list) {
  std::string out = "[";
  for (std::size_t index = 0; index < list.size(); ++index) {
    if (index > 0) out += ", ";
    out += codec_info_debug(list[index]);
  }
  return out + "]";
}

}  // namespace

// The checked at() throws std::out_of_range for a number outside the table; a negative one becomes
// a huge index and throws too.
std::string_view codec_format_name(CodecFormat format) {
  return kFormatNames.at(static_cast<std::size_t>(format));
}

std::string_view hw_device_type_name(HwDeviceType type) {
  return kDeviceNames.at(static_cast<std::size_t>(type));
}

std::optional<CodecFormat> codec_format_from_name(std::string_view name) {
  return find_name<CodecFormat>(kFormatNames, name);
}

std::optional<HwDeviceType> hw_device_type_from_name(std::string_view name) {
  return find_name<HwDeviceType>(kDeviceNames, name);
}

std::string hwcodec_config_debug(const HwCodecConfig& config) {
  return "HwCodecConfig { signature: " + std::to_string(config.signature) +
         ", ram_encode: " + codec_list_debug(config.ram_encode) +
         ", ram_decode: " + codec_list_debug(config.ram_decode) + " }";
}

}  // namespace grablo::common::hwcodec
