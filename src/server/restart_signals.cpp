/*
 * Raises process-wide atomic flags and logs each request; the flags stay raised here until their
 * consumers act.
 */
#include "server/restart_signals.h"

#include "common/log_targets.h"
#include "config/log.h"

namespace libkestrio::server {

RestartFlags& restart_flags() {
  // Never deleted, so threads still running at process exit can use the flags.
  static auto* flags = new RestartFlags;
  return *flags;
}

void signal_server_restart() {
  restart_flags().server_restart = true;
  restart_flags().server_restart_relay = true;
  TOV_LOG(kRendezvousTarget, info, "server restart");
}

void signal_audio_restart() {
  TOV_LOG(kAudioServiceTarget, info, "restart the audio service, freezing now...");
  if (!restart_flags().audio_restart) restart_flags().audio_restart = true;
}

}  // namespace libkestrio::server
