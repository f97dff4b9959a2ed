#pragma once

#include <memory>
#include <sstream>
#include <string>

#include <spdlog/logger.h>

namespace norvane_test {

// Records every line logged through the process-wide logger as "<target>|<level>|<message>"
// while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string text() const;
  // Number of lines holding the fragment.
  int count(const std::string& fragment) const;
  bool contains(const std::string& fragment) const { return count(fragment) > 0; }
  void clear();

 private:
  std::shared_ptr<std::ostringstream> stream_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace norvane_test
