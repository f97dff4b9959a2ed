#pragma once

#include <filesystem>
#include <string>

namespace norvane_test {

// A fresh temporary directory, removed with the object.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "norvane-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A fresh temporary directory as HOME for the life of the object.
class TempHome {
 public:
  explicit TempHome(const std::string& prefix = "norvane-home");
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string old_home_;
  bool had_home_ = false;
};

}  // namespace norvane_test
