#pragma once
// The English texts of the session dialogs' identifier keys.
#include <optional>
#include <string>

namespace kestrio::standin {

std::optional<std::string> sessionDialogText(const std::string& key);

}  // namespace kestrio::standin
