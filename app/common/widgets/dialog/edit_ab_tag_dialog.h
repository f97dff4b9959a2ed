#pragma once
// Picks a set of tags of the current address book: one chip per tag, tapped on and off.
#include <functional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace dialog {

// Starts with the initial tags chosen; OK awaits submit with the chosen tags (the initial order, then the
// tags tapped on), then closes. Returns once shown.
void editAbTagDialog(engine::Engine& window, std::vector<std::string> initialTags,
                     std::function<QCoro::Task<>(std::vector<std::string>)> submit);

}  // namespace dialog
