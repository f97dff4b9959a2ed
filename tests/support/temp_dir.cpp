/*
 * Makes uniquely named directories under the system's temporary path and, for TempHome, points
 * HOME at one until the object goes.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace norvane_test {

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TempHome::TempHome(const std::string& prefix) : dir_(prefix) {
  if (const char* home = std::getenv("HOME")) {
    had_home_ = true;
    old_home_ = home;
  }
  setenv("HOME", dir_.path().c_str(), 1);
}

// HOME is put back before dir_ is removed; one that was unset is unset again, not left empty.
TempHome::~TempHome() {
  if (had_home_) {
    setenv("HOME", old_home_.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

}  // namespace norvane_test
