#pragma once
// Displays as CoreGraphics offers them: the online list, UUIDs, gamma transfer tables,
// ColorSync restore and display-reconfiguration callbacks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace macos::cg {

using DisplayId = std::uint32_t;
using Error = std::int32_t;  // 0 is success

inline constexpr Error kErrorSuccess = 0;
inline constexpr Error kErrorFailure = 1000;
inline constexpr Error kErrorIllegalArgument = 1001;

// Change flags handed to reconfiguration callbacks.
inline constexpr std::uint32_t kBeginConfigurationFlag = 0x1;
inline constexpr std::uint32_t kSetModeFlag = 0x8;
inline constexpr std::uint32_t kAddFlag = 0x10;
inline constexpr std::uint32_t kRemoveFlag = 0x20;

using ReconfigurationCallback = void (*)(DisplayId display, std::uint32_t flags, void* user_info);

std::vector<DisplayId> online_displays();
// The display's UUID as text, none when it cannot be had.
std::optional<std::string> display_uuid(DisplayId display);
std::uint32_t gamma_table_capacity(DisplayId display);
// Reads up to `capacity` samples per channel; `sample_count` receives how many were filled.
Error get_transfer_table(DisplayId display, std::uint32_t capacity, float* red, float* green,
                         float* blue, std::uint32_t* sample_count);
Error set_transfer_table(DisplayId display, std::uint32_t samples, const float* red,
                         const float* green, const float* blue);
void restore_colorsync_settings();
Error register_reconfiguration_callback(ReconfigurationCallback callback, void* user_info);
Error remove_reconfiguration_callback(ReconfigurationCallback callback, void* user_info);

}  // namespace macos::cg
