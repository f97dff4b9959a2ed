/*
 * Keeps the three current input sources behind one mutex and translates key codes by table lookup.
 * The copy functions share one reader, and the setter replaces all three sources under a single
 * lock. Translation uses only the layout it is given, so it needs no lock.
 */
#include "macos/carbon/keyboard_layout.h"

#include <algorithm>
#include <mutex>

namespace macos::carbon {
namespace {

struct CurrentSources {
  std::mutex mutex;
  InputSourceRef keyboard, keyboard_layout, ascii_capable;
};

CurrentSources& current() {
  static CurrentSources sources;
  return sources;
}

// The member pointer picks the source. The shared pointer is copied under the lock, so the
// caller's source outlives a later replacement.
InputSourceRef read(InputSourceRef CurrentSources::*which) {
  auto& c = current();
  std::lock_guard lock(c.mutex);
  return c.*which;
}

}  // namespace

InputSourceRef copy_current_keyboard_input_source() { return read(&CurrentSources::keyboard); }

InputSourceRef copy_current_keyboard_layout_input_source() {
  return read(&CurrentSources::keyboard_layout);
}

InputSourceRef copy_current_ascii_capable_keyboard_layout_input_source() {
  return read(&CurrentSources::ascii_capable);
}

std::uint32_t keyboard_type() { return 40; }  // an ANSI keyboard

std::int32_t translate_key(const KeyLayout& layout, std::uint16_t key_code, std::uint16_t,
                           std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*,
                           std::size_t max_length, std::size_t* actual_length, char16_t* text) {
  // The layout has 128 entries, so code 127 is the last one accepted.
  if (key_code >= layout.keys.size()) {
    *actual_length = 0;
    return -50;  // bad parameter
  }
  const std::u16string& produced = layout.keys[key_code];
  // Longer text is cut: three units with a max_length of 2 write two and report 2.
  std::size_t n = std::min(max_length, produced.size());
  std::copy_n(produced.begin(), n, text);
  *actual_length = n;
  return 0;
}

void set_current_input_sources(InputSourceRef keyboard, InputSourceRef keyboard_layout,
                               InputSourceRef ascii_capable) {
  auto& c = current();
  std::lock_guard lock(c.mutex);
  c.keyboard = std::move(keyboard);
  c.keyboard_layout = std::move(keyboard_layout);
  c.ascii_capable = std::move(ascii_capable);
}

}  // namespace macos::carbon
