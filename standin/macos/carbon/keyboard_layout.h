#pragma once
// Keyboard input sources and key translation as Carbon's text input services offer them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace macos::carbon {

// What a key produces without modifiers, per virtual key code; an empty text produces nothing.
struct KeyLayout {
  std::array<std::u16string, 128> keys;
};

struct InputSource {
  std::optional<std::string> id;          // the input-source id, none when unreadable
  std::shared_ptr<const KeyLayout> layout;  // the Unicode key layout data, none when absent
};
using InputSourceRef = std::shared_ptr<const InputSource>;

inline constexpr std::uint16_t kKeyActionDisplay = 3;
inline constexpr std::uint32_t kNoDeadKeysOption = 0x80000000u;

InputSourceRef copy_current_keyboard_input_source();
InputSourceRef copy_current_keyboard_layout_input_source();
InputSourceRef copy_current_ascii_capable_keyboard_layout_input_source();
std::uint32_t keyboard_type();
// Translates one key: writes at most `max_length` UTF-16 units to `text`; answers 0 on success.
std::int32_t translate_key(const KeyLayout& layout, std::uint16_t key_code, std::uint16_t action,
                           std::uint32_t modifier_state, std::uint32_t keyboard_type,
                           std::uint32_t options, std::uint32_t* dead_key_state,
                           std::size_t max_length, std::size_t* actual_length, char16_t* text);

// The Linux side: which sources are current (none for any of the three by default).
void set_current_input_sources(InputSourceRef keyboard, InputSourceRef keyboard_layout,
                               InputSourceRef ascii_capable);

}  // namespace macos::carbon
