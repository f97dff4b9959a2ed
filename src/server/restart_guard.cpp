/*
 * Compares option values from before and after a change and raises the restarts that the
 * differences call for. A RestartGuard takes the snapshot when built and runs the comparison when
 * destroyed, so the change has to happen within its lifetime.
 */
#include "server/restart_guard.h"

#include "config/options.h"
#include "config/rendezvous.h"
#include "server/restart_signals.h"
#include "server/voice_call_input.h"
#include "tls/tls_config_cache.h"

namespace libkestrio::server {
namespace {

using tov_common::config::lookup_option;

// The server lists are compared in order, so a mere reordering also counts as a change.
bool server_settings_changed(const RestartSnapshot& before) {
  return lookup_option("stop-service") != before.stop_service ||
         tov_common::config::get_rendezvous_servers() != before.rendezvous_servers ||
         lookup_option("allow-websocket") != before.allow_websocket ||
         lookup_option("disable-udp") != before.disable_udp ||
         lookup_option("api-server") != before.api_server;
}

}  // namespace

// The values fill the struct by position; as nearly all are strings, a swapped pair would still
// compile.
RestartSnapshot take_restart_snapshot() {
  return {lookup_option("stop-service"),
          tov_common::config::get_rendezvous_servers(),
          lookup_option("audio-input"),
          lookup_option("voice-call-input"),
          lookup_option("allow-websocket"),
          lookup_option("disable-udp"),
          lookup_option("allow-insecure-tls-fallback"),
          lookup_option("api-server")};
}

void react_to_changes(const RestartSnapshot& before) {
  if (lookup_option("allow-insecure-tls-fallback") != before.allow_insecure_tls_fallback) {
    // The cache is emptied before the restart is signalled, so the restarted link does not meet
    // old entries. The else branch keeps this to one server restart when other settings changed
    // too.
    tov_common::tls::reset_tls_cache();
    signal_server_restart();
  } else if (server_settings_changed(before)) {
    signal_server_restart();
  }
  if (lookup_option("audio-input") != before.audio_input) signal_audio_restart();
  if (lookup_option("voice-call-input") != before.voice_call_input) {
    // Forced, so the new option replaces a device already set; the setter raises the audio restart
    // itself.
    set_voice_call_input(lookup_option("voice-call-input"), true);
  }
}

}  // namespace libkestrio::server
