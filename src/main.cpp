// The background service: serves the shared configuration to verified local peers, or, started
// with --check-hwcodec-config, probes the hardware codecs for its parent and exits.
#include <cstdio>
#include <string_view>

#include "common/custom_client.h"
#include "log/setup_logging.h"
#include "platform/macos/service_main.h"
#include "server/hwcodec_check.h"
#include "server/hwcodec_check_mode.h"

int main(int argc, char** argv) {
  // Nothing reaches the console: records before the log is set up are discarded.
  tov_common::log::install_silent_logger();
  if (argc == 2 && std::string_view(argv[1]) == libkestrio::server::kCheckHwcodecArgument) {
    // The child names its files and endpoint by the same application name as its parent.
    libkestrio::common::load_custom_client_config(NORVANE_CUSTOM_CLIENT_KEY);
    return libkestrio::server::run_check_hwcodec_config_mode();
  }
  if (argc > 1) {
    std::fprintf(stderr, "service: unknown argument '%s'\n", argv[1]);
    return 2;
  }
  return libkestrio::platform::service_main(NORVANE_CUSTOM_CLIENT_KEY);
}
