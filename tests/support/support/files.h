#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>

namespace norvane_test {

// The whole file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes the bytes as the whole file, making its folders first.
void write_file(const std::filesystem::path& path, const std::string& contents);
// The file's last lines (all of them when it has fewer), for a failure's message.
std::string last_lines(const std::filesystem::path& path, std::size_t count = 20);
// Every path below the root (folders and files), as texts relative to it.
std::set<std::string> paths_below(const std::filesystem::path& root);

}  // namespace norvane_test
