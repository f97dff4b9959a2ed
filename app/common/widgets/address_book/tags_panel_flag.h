#pragma once
// Whether the address-book pane hides its tag panel; the peer tab page loads and toggles it.
#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace address_book {

// False until set; one per window.
engine::Observable<bool>& hideAbTagsPanel(engine::Engine& window);

}  // namespace address_book
