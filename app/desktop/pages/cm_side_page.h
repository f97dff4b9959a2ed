#pragma once
// Whether the connection manager's side page (chat or transfer log, left of the client card) is open; the
// window is 700 by 490 with it and 300 by 490 without.
#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace desktop::cm_side_page {

inline constexpr int kNarrowWidth = 300;
inline constexpr int kWideWidth = 700;
inline constexpr int kHeight = 490;

// The window's flag.
engine::Observable<bool>& isOpen(engine::Engine& window);
// Opens or closes the side page and sizes the window for it.
void toggle(engine::Engine& window);
// Opens it when it is closed.
void show(engine::Engine& window);

}  // namespace desktop::cm_side_page
