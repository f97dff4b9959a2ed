#pragma once
// The options whose change needs a restart, compared around a replacement of the records or
// the options.
#include <string>
#include <vector>

namespace libkestrio::server {

struct RestartSnapshot {
  std::string stop_service;
  std::vector<std::string> rendezvous_servers;
  std::string audio_input;
  std::string voice_call_input;
  std::string allow_websocket;
  std::string disable_udp;
  std::string allow_insecure_tls_fallback;
  std::string api_server;
};

// The effective values now.
RestartSnapshot take_restart_snapshot();

// Compares the values in force with the snapshot and raises the reactions.
void react_to_changes(const RestartSnapshot& before);

// Takes the snapshot when created and reacts once when it goes out of scope.
class RestartGuard {
 public:
  RestartGuard() : before_(take_restart_snapshot()) {}
  ~RestartGuard() { react_to_changes(before_); }
  RestartGuard(const RestartGuard&) = delete;
  RestartGuard& operator=(const RestartGuard&) = delete;

 private:
  RestartSnapshot before_;
};

}  // namespace libkestrio::server
