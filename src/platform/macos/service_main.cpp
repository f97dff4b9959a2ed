/*
 * Starts the service in a fixed order: custom client settings, log, check of the configuration
 * folder, then the server, which holds this thread.
 */
#include "platform/macos/service_main.h"

#include <csignal>
#include <cstdio>

#include "common/custom_client.h"
#include "common/log_targets.h"
#include "config/config_folder.h"
#include "config/log.h"
#include "ipc/postfix.h"
#include "ipc/run_server.h"
#include "log/setup_logging.h"
#include "platform/macos/current_username.h"

namespace libkestrio::platform {

int service_main(std::string_view custom_client_key) {
  // Writing to a peer that has closed its socket then returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  // Must come before the log is set up, because the application name it can set is used in file
  // names.
  common::load_custom_client_config(custom_client_key);
  tov_common::log::setup_logging("service");
  if (auto refusal = tov_common::config::prepare_config_folder()) {
    // Records another user could have written are never served; the log may be missing too.
    TOV_LOG(kPlatformTarget, err, "Refusing to start: {}", *refusal);
    std::fprintf(stderr, "service: refusing to start: %s\n", refusal->c_str());
    return 1;
  }
  run_ipc_service();
  return 0;
}

void run_ipc_service() {
  // The user lookup is skipped when the record would be dropped.
  if (tov_common::config::target_logger(kPlatformTarget)->should_log(spdlog::level::info)) {
    TOV_LOG(kPlatformTarget, info, "Username: {}", current_username());
  }
  if (auto error = ipc::run_server_blocking(std::string(ipc::kServicePostfix))) {
    TOV_LOG(kPlatformTarget, err, "Failed to start ipc_service: {}", error->text);
  }
}

}  // namespace libkestrio::platform
