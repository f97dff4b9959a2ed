#pragma once
// The "Add Tag" dialog: one or more names, separated by blanks, commas, semicolons or line breaks.
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace dialog {

// The names of the input in their order; empty names (from separators at either end) are dropped.
std::vector<std::string> splitTagNames(const std::string& text);
// Opens the dialog on the window's dialog manager.
void abAddTag(engine::Engine& window);

}  // namespace dialog
