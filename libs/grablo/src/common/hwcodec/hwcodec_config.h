#pragma once
// The hardware encoders and decoders a machine offers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grablo::common::hwcodec {

inline constexpr const char* kHwcodecTarget = "grablo::common::hwcodec";

enum class CodecFormat : std::int32_t { H264, H265, VP8, VP9, AV1 };

// FFmpeg's AVHWDeviceType, with its numbers.
enum class HwDeviceType : std::uint8_t {
  None,
  Vdpau,
  Cuda,
  Vaapi,
  Dxva2,
  Qsv,
  VideoToolbox,
  D3d11va,
  Drm,
  OpenCl,
  MediaCodec,
  Vulkan,
};

struct CodecInfo {
  std::string name;
  std::optional<std::string> mc_name;  // never in JSON
  CodecFormat format = CodecFormat::H264;
  std::int32_t priority = 0;
  HwDeviceType hwdevice = HwDeviceType::None;
  friend bool operator==(const CodecInfo&, const CodecInfo&) = default;
};

struct HwCodecConfig {
  std::uint64_t signature = 0;
  std::vector<CodecInfo> ram_encode;
  std::vector<CodecInfo> ram_decode;
  friend bool operator==(const HwCodecConfig&, const HwCodecConfig&) = default;
};

// The names JSON uses ("H264", "AV_HWDEVICE_TYPE_VIDEOTOOLBOX", ...).
std::string_view codec_format_name(CodecFormat format);
std::string_view hw_device_type_name(HwDeviceType type);
// Exact, case-sensitive look-ups of those names.
std::optional<CodecFormat> codec_format_from_name(std::string_view name);
std::optional<HwDeviceType> hw_device_type_from_name(std::string_view name);

// "HwCodecConfig { signature: 0, ram_encode: [...], ram_decode: [...] }" for the debug log.
std::string hwcodec_config_debug(const HwCodecConfig& config);

}  // namespace grablo::common::hwcodec
