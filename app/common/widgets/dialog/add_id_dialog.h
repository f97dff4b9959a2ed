#pragma once
// The "Add ID" dialog: one peer with alias, note, tags and, in a shared book, its password.
namespace engine {
class Engine;
}

namespace dialog {

// A full current book refuses with a red toast and opens nothing.
void addIdToCurrentAb(engine::Engine& window);

}  // namespace dialog
