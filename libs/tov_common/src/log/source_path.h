#pragma once

#include <string_view>

namespace tov_common::log {

// A source file's path within the source tree ("src/ipc/bind_server.cpp"). The compiler names
// it absolute, or relative to the build folder when a compiler cache rewrites the paths; files
// elsewhere keep their path.
std::string_view path_in_source_tree(std::string_view file);

}  // namespace tov_common::log
