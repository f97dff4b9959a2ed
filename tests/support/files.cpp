/*
 * Reads, writes and lists files for tests, with contents taken as raw bytes.
 */
#include "support/files.h"

#include <deque>
#include <fstream>
#include <iterator>

namespace norvane_test {

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
  // An ofstream does not create folders, so they are made first.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

std::string last_lines(const std::filesystem::path& path, std::size_t count) {
  std::ifstream file(path, std::ios::binary);
  std::deque<std::string> kept;
  for (std::string line; std::getline(file, line);) {
    kept.push_back(line);
    // Keeps a sliding window: with count 2, lines a, b, c leave b and c.
    if (kept.size() > count) kept.pop_front();
  }
  std::string text;
  for (const std::string& line : kept) text += line + "\n";
  return text;
}

std::set<std::string> paths_below(const std::filesystem::path& root) {
  std::set<std::string> found;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    // Folders are listed as well as files, each relative to root.
    found.insert(std::filesystem::relative(item.path(), root).string());
  }
  return found;
}

}  // namespace norvane_test
