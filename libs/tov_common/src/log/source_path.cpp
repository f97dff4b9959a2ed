/*
 * Strips the first source root that the file name starts with; the result is a view into the
 * argument.
 */
#include "log/source_path.h"

namespace tov_common::log {

std::string_view path_in_source_tree(std::string_view file) {
  for (const std::string_view root : {NORVANE_SOURCE_ROOT, NORVANE_SOURCE_ROOT_FROM_BUILD}) {
    if (file.starts_with(root)) return file.substr(root.size());
  }
  return file;
}

}  // namespace tov_common::log
