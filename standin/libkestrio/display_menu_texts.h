#pragma once
// The English texts of the Display menu's identifier keys.
#include <optional>
#include <string>

namespace kestrio::standin {

std::optional<std::string> displayMenuText(const std::string& key);

}  // namespace kestrio::standin
