/*
 * Keeps the flag in a struct private to this code, which the window's engine hands out through
 * global.
 */
#include "common/widgets/address_book/tags_panel_flag.h"

#include "engine/engine.h"

namespace address_book {

namespace {

struct TagsPanelFlag {
  engine::Observable<bool> hidden{false};
};

}  // namespace

engine::Observable<bool>& hideAbTagsPanel(engine::Engine& window) { return window.global<TagsPanelFlag>().hidden; }

}  // namespace address_book
