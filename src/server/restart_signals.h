#pragma once
// Restart requests for components that run elsewhere: process-wide flags they consume.
#include <atomic>

namespace libkestrio::server {

struct RestartFlags {
  std::atomic<bool> server_restart{false};       // the rendezvous link
  std::atomic<bool> server_restart_relay{false}; // raised together with server_restart
  std::atomic<bool> audio_restart{false};
  std::atomic<bool> deployed_reset{false};
};
RestartFlags& restart_flags();

// Raises both server-restart flags and logs "server restart".
void signal_server_restart();

// Logs the audio restart and raises its flag unless it is already raised.
void signal_audio_restart();

}  // namespace libkestrio::server
