#pragma once
// An Xvfb server of a test's or benchmark's own, on a display it picks itself; stopped with the object.
#include <sys/types.h>

#include <optional>
#include <string>

class XvfbServer {
 public:
  // screen: "<width>x<height>x<depth>". Waits at most 10 s for the server to name its display.
  explicit XvfbServer(const std::string& screen);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":<number>" once the server accepts clients; none when it did not start.
  const std::optional<std::string>& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::optional<std::string> display_;
};
