#pragma once

#include <filesystem>
#include <string>

namespace norvane_test {

// The whole file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace norvane_test
