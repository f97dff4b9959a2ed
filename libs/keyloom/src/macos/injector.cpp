/*
 * Maps characters to key codes and posts keyboard events. A lookup tries the current input
 * source's layout first, through a map built once for each source id and cached in the injector,
 * and then falls back to a fixed US table. Lookups can change that cache, so users of the shared
 * injector must hold its lock during them. Posting needs no injector: flags and event come from
 * the caller.
 */
#include "macos/injector.h"

#include "config/log.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "lib/utf8.h"
#include "macos/foundation/ns_event.h"

namespace keyloom {
namespace cg = ::macos::cg;
namespace carbon = ::macos::carbon;
namespace {

constexpr const char* kTarget = "keyloom::macos::macos_impl";

// US layout codes for the characters "'" (39) through "z" (122); kNoKeyCode where none.
constexpr std::array<KeyCode, 84> kUsLayout = [] {
  std::array<KeyCode, 84> t{};
  t.fill(kNoKeyCode);
  // The index is the character minus 39, so '1' (49) goes to slot 10. Characters not set below,
  // such as the capital letters, keep kNoKeyCode.
  auto set = [&t](char c, KeyCode code) { t[static_cast<unsigned char>(c) - 39] = code; };
  set('\'', 0x27), set(',', 0x2B), set('-', 0x1B), set('.', 0x2F), set('/', 0x2C);
  const KeyCode digits[] = {0x1D, 0x12, 0x13, 0x14, 0x15, 0x17, 0x16, 0x1A, 0x1C, 0x19};
  for (int d = 0; d < 10; ++d) set(static_cast<char>('0' + d), digits[d]);
  set(';', 0x29), set('=', 0x18), set('[', 0x21), set('\\', 0x2A), set(']', 0x1E), set('`', 0x32);
  const KeyCode letters[] = {0x00, 0x0B, 0x08, 0x02, 0x0E, 0x03, 0x05, 0x04, 0x22,
                             0x26, 0x28, 0x25, 0x2E, 0x2D, 0x1F, 0x23, 0x0C, 0x0F,
                             0x01, 0x11, 0x20, 0x09, 0x0D, 0x07, 0x10, 0x06};
  for (int l = 0; l < 26; ++l) set(static_cast<char>('a' + l), letters[l]);
  return t;
}();

KeyCode us_layout_code(char32_t c) {
  // The check keeps the subtraction from wrapping and the index within 0..83.
  if (c < 39 || c > 122) return kNoKeyCode;
  return kUsLayout[c - 39];
}

// These characters skip the layout lookup and take their US codes whatever layout is active.
bool layout_independent(char32_t c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/' || c == '=';
}

// The first character of a UTF-16 text; none when it is not valid UTF-16.
std::optional<char32_t> first_character(const char16_t* text, std::size_t length) {
  // The text must hold at least one unit. Units after the first character are ignored.
  char16_t u = text[0];
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u >= 0xDC00 || length < 2 || text[1] < 0xDC00 || text[1] > 0xDFFF) return std::nullopt;
  // Joins a surrogate pair: for D83D DE00, 0x3D << 10 is 0xF400, and adding 0x10000 and 0x200
  // gives U+1F600.
  return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[1] - 0xDC00);
}

// The current input source that has Unicode key layout data, in the system's order.
carbon::InputSourceRef layout_source() {
  for (auto copy : {carbon::copy_current_keyboard_input_source,
                    carbon::copy_current_keyboard_layout_input_source,
                    carbon::copy_current_ascii_capable_keyboard_layout_input_source}) {
    carbon::InputSourceRef source = copy();
    // A source without layout data is passed over, so the next query gets its turn.
    if (source && source->layout) return source;
  }
  return nullptr;
}

}  // namespace

SharedInjector& shared_injector() {
  static SharedInjector shared{{}, new_injector()};
  return shared;
}

Injector new_injector() {
  Injector injector;
  if (auto seconds = ::macos::foundation::ns_event_double_click_interval(); seconds && *seconds > 0) {
    // Clamping to the 32-bit maximum comes before the cast, because converting an out-of-range
    // double to an integer is undefined. An interval of 0.5 s gives 500; a missing or non-positive
    // one leaves the default.
    double ms = std::clamp(*seconds * 1000.0, 0.0, 4294967295.0);
    injector.double_click_interval_ms = static_cast<std::uint32_t>(ms);
    TOV_LOG(kTarget, info, "double click interval: {}ms", injector.double_click_interval_ms);
  }
  injector.event_source = cg::create_event_source(cg::SourceState::CombinedSession);
  return injector;
}

KeyCode keyboard_layout_map(Injector& injector, char32_t c) {
  if (!layout_independent(c)) {
    if (carbon::InputSourceRef source = layout_source();
        source && source->id && tov_common::lib::is_valid_utf8(*source->id) && source->id->size() < 255) {
      auto cached = injector.layout_cache.find(*source->id);
      if (cached == injector.layout_cache.end())
        cached = injector.layout_cache.insert_or_assign(*source->id,
                                                        build_layout_map(*source->layout, *source->id))
                     .first;
      auto entry = cached->second.find(c);
      // A character the layout doesn't produce falls through to the US table, as does any lookup
      // without a usable source.
      if (entry != cached->second.end() && entry->second != kNoKeyCode) return entry->second;
    }
  }
  return us_layout_code(c);
}

LayoutMap build_layout_map(const carbon::KeyLayout& layout, const std::string& source_id) {
  TOV_LOG(kTarget, info, "Create keyboard map for {}", source_id);
  LayoutMap map;
  std::uint32_t dead_key_state = 0;
  for (KeyCode k = 0; k < 128; ++k) {
    char16_t text[4] = {};
    std::size_t length = 0;
    carbon::translate_key(layout, k, carbon::kKeyActionDisplay, 0, carbon::keyboard_type(),
                          carbon::kNoDeadKeysOption, &dead_key_state, 4, &length, text);
    // Without this skip, a key that yields no text would be read from the zeroed buffer as U+0000.
    if (length == 0) continue;
    // When several keys give the same character, the highest key code wins, because later passes
    // overwrite earlier ones.
    if (auto c = first_character(text, length)) map[*c] = k;
  }
  return map;
}

void post_keyboard_event(std::uint64_t flags, bool leave_flags, cg::EventRef event,
                         KeyCode key_code) {
  if (!event) return;
  // For key 0x67 with no flags to set, the event keeps the flags it was created with. Any other
  // key with flags 0 has them cleared, unless `leave_flags` is set.
  if (!leave_flags && (key_code != 0x67 || flags != 0)) cg::set_event_flags(*event, flags);
  // This value marks the event as injected, so it has to be set before the event is posted.
  cg::set_event_integer_field(*event, cg::kFieldSourceUserData, 100);
  cg::post_event(cg::TapLocation::Hid, *event);
}

}  // namespace keyloom
