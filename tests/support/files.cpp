#include "support/files.h"

#include <fstream>
#include <iterator>

namespace norvane_test {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace norvane_test
