#pragma once
// The English texts of the Display menu's identifier keys and its scroll styles' joined ones.
#include <optional>
#include <string>

namespace kestrio::standin {

std::optional<std::string> displayMenuText(const std::string& key);

}  // namespace kestrio::standin
