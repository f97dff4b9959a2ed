/*
 * Holds a whiteboard event as one of three alternatives, named by a table in the same order; a
 * default event is a Cursor at 0, 0.
 */
#pragma once
// Whiteboard events carried by Data::Whiteboard.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace libkestrio::ipc {

struct Cursor {
  // Floats compare by value, so a cursor with a NaN coordinate does not equal its own copy.
  float x = 0;
  float y = 0;
  std::uint32_t argb = 0;
  std::int32_t btns = 0;
  std::string text;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

namespace whiteboard {
struct Clear {
  friend bool operator==(const Clear&, const Clear&) = default;
};
struct Exit {
  friend bool operator==(const Exit&, const Exit&) = default;
};
}  // namespace whiteboard

using CustomEvent = std::variant<Cursor, whiteboard::Clear, whiteboard::Exit>;
inline constexpr std::array<std::string_view, 3> kCustomEventNames = {"Cursor", "Clear", "Exit"};

}  // namespace libkestrio::ipc
